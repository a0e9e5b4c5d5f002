#include "core/json_print.h"

#include <cstdint>
#include <string>
#include <utility>

#include "core/large_buffer.h"

namespace zelvarin {

namespace {

// Every byte of a printed text goes in through these: a text that grows
// large asks for huge pages before it touches them.
void appendByte(Bytes& out, char c) {
    if (out.size() == out.capacity()) reserveGrowingBuffer(out, out.size() + 1);
    out.push_back(static_cast<std::uint8_t>(c));
}

void appendBytes(Bytes& out, const std::uint8_t* bytes, std::size_t length) {
    reserveGrowingBuffer(out, out.size() + length);
    out.insert(out.end(), bytes, bytes + length);
}

// The JSON library's serializer writes through this straight into the bytes.
class BytesOutput : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit BytesOutput(Bytes& out) : out_(out) {}
    void write_character(char c) override { appendByte(out_, c); }
    void write_characters(const char* s, std::size_t length) override {
        appendBytes(out_, reinterpret_cast<const std::uint8_t*>(s), length);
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
    appendByte(out_, '\n');
    const std::size_t spaces = depth * static_cast<std::size_t>(indent_);
    reserveGrowingBuffer(out_, out_.size() + spaces);
    out_.insert(out_.end(), spaces, ' ');
}

void JsonPrinter::beginValue() {
    if (open_.empty() || open_.back().object) return;
    Open& array = open_.back();
    if (!array.empty) appendByte(out_, ',');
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
    appendBytes(out_, text.data(), text.size());
}

void JsonPrinter::openObject() {
    beginValue();
    appendByte(out_, '{');
    open_.push_back(Open{true, true});
}

void JsonPrinter::openArray() {
    beginValue();
    appendByte(out_, '[');
    open_.push_back(Open{false, true});
}

void JsonPrinter::name(std::string_view name) {
    Open& object = open_.back();
    if (!object.empty) appendByte(out_, ',');
    object.empty = false;
    if (indent_ >= 0) newLine(open_.size());
    // The name escaped as the serializer escapes every text.
    serializer_->serializer.dump(Json(std::string(name)), false, false, 0, 0);
    appendByte(out_, ':');
    if (indent_ >= 0) appendByte(out_, ' ');
}

void JsonPrinter::close() {
    const Open closing = open_.back();
    open_.pop_back();
    if (!closing.empty && indent_ >= 0) newLine(open_.size());
    appendByte(out_, closing.object ? '}' : ']');
}

Bytes printJson(const Json& value, int indent) {
    Bytes out;
    JsonPrinter printer(out, indent);
    printer.value(value);
    return out;
}

}  // namespace zelvarin
