#pragma once
// JSON printed straight into the bytes that are stored, byte for byte as
// Json::dump prints it (strict UTF-8, non-ASCII kept as it is).
//
// A document whose large parts already live elsewhere (the values of a
// World) can be printed piece by piece, without first being gathered into
// one Json value: open a container, give each member its name and then its
// value (a whole Json value, or another container opened in its place),
// close it. Containers and values may be mixed at any depth; the printer
// keeps the separators and the indentation as dump would.
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/world.h"

namespace zelvarin {

// The indent that prints compact, without white space between tokens.
inline constexpr int kCompactJson = -1;

class JsonPrinter {
public:
    // Appends to `out`. `indent` spaces per level as dump(indent) prints;
    // a negative indent prints compact, as dump() does.
    JsonPrinter(Bytes& out, int indent);
    ~JsonPrinter();
    JsonPrinter(const JsonPrinter&) = delete;
    JsonPrinter& operator=(const JsonPrinter&) = delete;

    // A whole value, in the place the printer stands at: the document, the
    // next element of an open array or the member whose name came last.
    // A text that is not UTF-8 throws the JSON library's type error 316, as
    // dump does.
    void value(const Json& value);

    // A value another compact printer printed whole, placed as it stands.
    // Only for a compact printer: indented, it would need the indentation
    // of its depth.
    void printed(const Bytes& text);

    void openObject();
    void openArray();
    // The name of the next member of the open object.
    void name(std::string_view name);
    // Closes the innermost open container.
    void close();

private:
    struct Serializer;
    struct Open {
        bool object = false;
        bool empty = true;
    };

    // Before a value or a container: the separator and indentation of an
    // array element (a member's value follows its name directly).
    void beginValue();
    void newLine(std::size_t depth);

    Bytes& out_;
    int indent_;
    std::unique_ptr<Serializer> serializer_;
    std::vector<Open> open_;
};

// `value` as dump(indent) prints it, as bytes.
Bytes printJson(const Json& value, int indent);

}  // namespace zelvarin
