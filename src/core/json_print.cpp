#include "core/json_print.h"

#include <string>
#include <utility>

namespace zelvarin {

namespace {

// The JSON library's serializer writes through this straight into the bytes.
class BytesOutput : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit BytesOutput(Bytes& out) : out_(out) {}
    void write_character(char c) override { out_.push_back(static_cast<std::uint8_t>(c)); }
    void write_characters(const char* s, std::size_t length) override {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(s);
        out_.insert(out_.end(), bytes, bytes + length);
    }

private:
    Bytes& out_;
};

}  // namespace

// The library's own serializer, kept for the whole document: the same
// number formatting, escaping and UTF-8 checks as dump.
struct JsonPrinter::Serializer {
    explicit Serializer(Bytes& out)
        : serializer(std::make_shared<BytesOutput>(out), ' ', Json::error_handler_t::strict) {}
    nlohmann::detail::serializer<Json> serializer;
};

JsonPrinter::JsonPrinter(Bytes& out, int indent)
    : out_(out), indent_(indent), serializer_(std::make_unique<Serializer>(out)) {}

JsonPrinter::~JsonPrinter() = default;

void JsonPrinter::newLine(std::size_t depth) {
    out_.push_back('\n');
    out_.insert(out_.end(), depth * static_cast<std::size_t>(indent_), ' ');
}

void JsonPrinter::beginValue() {
    if (open_.empty() || open_.back().object) return;
    Open& array = open_.back();
    if (!array.empty) out_.push_back(',');
    array.empty = false;
    if (indent_ >= 0) newLine(open_.size());
}

void JsonPrinter::value(const Json& value) {
    beginValue();
    const bool pretty = indent_ >= 0;
    const unsigned step = pretty ? static_cast<unsigned>(indent_) : 0;
    serializer_->serializer.dump(value, pretty, false, step, static_cast<unsigned>(open_.size()) * step);
}

void JsonPrinter::printed(const Bytes& text) {
    beginValue();
    out_.insert(out_.end(), text.begin(), text.end());
}

void JsonPrinter::openObject() {
    beginValue();
    out_.push_back('{');
    open_.push_back(Open{true, true});
}

void JsonPrinter::openArray() {
    beginValue();
    out_.push_back('[');
    open_.push_back(Open{false, true});
}

void JsonPrinter::name(std::string_view name) {
    Open& object = open_.back();
    if (!object.empty) out_.push_back(',');
    object.empty = false;
    if (indent_ >= 0) newLine(open_.size());
    // The name escaped as the serializer escapes every text.
    serializer_->serializer.dump(Json(std::string(name)), false, false, 0, 0);
    out_.push_back(':');
    if (indent_ >= 0) out_.push_back(' ');
}

void JsonPrinter::close() {
    const Open closing = open_.back();
    open_.pop_back();
    if (!closing.empty && indent_ >= 0) newLine(open_.size());
    out_.push_back(closing.object ? '}' : ']');
}

Bytes printJson(const Json& value, int indent) {
    Bytes out;
    JsonPrinter printer(out, indent);
    printer.value(value);
    return out;
}

}  // namespace zelvarin
