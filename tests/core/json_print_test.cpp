/*
 * Checks that printJson and JsonPrinter write exactly the bytes of the library's dump at each
 * indent tested. The cases cover whole values, and a document built by opening containers, naming
 * members and closing them. They also cover bytes printed elsewhere and placed with printed,
 * output larger than kLargeBufferBytes, and the type error raised for invalid UTF-8.
 */
#include "core/json_print.h"

#include <gtest/gtest.h>

#include <string>

#include "core/large_buffer.h"

namespace zelvarin {
namespace {

// Copies the printed bytes into a string so they compare directly with dump's text.
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Values whose printing has corners: empty and nested containers, numbers
// of every kind, escapes, control characters and UTF-8.
const char* const kValues[] = {
    "null",
    "true",
    "0",
    "-9223372036854775808",
    "18446744073709551615",
    "9.899999999999999",
    "-0.0",
    "1e300",
    "0.1",
    R"("")",
    R"("Zürich \"quoted\" back\\slash \n\t\r\b\f \u0001\u001f \u2028 😀")",
    "{}",
    "[]",
    R"({"a":{},"b":[],"c":[{}],"d":[[]],"e":{"f":{"g":[1,2,{"h":null}]}}})",
    R"([1,[2,[3,[4]]],{"x":[{},{"y":[]}]},"s",false])",
    R"({"odd key \"\u0007\"":1,"ü":{"":""}})",
};

TEST(JsonPrinter, WholeValuesPrintAsDumpAtEveryIndent) {
    for (const char* source : kValues) {
        const Json value = Json::parse(source);
        // Indent -1 is compact output; the others add newlines and that many spaces per level, as
        // dump does.
        for (const int indent : {-1, 0, 1, 2, 4}) {
            EXPECT_EQ(text(printJson(value, indent)), value.dump(indent)) << source << " indent " << indent;
        }
    }
}

// A document printed piece by piece, each value at its own depth, prints as
// the same document gathered into one value.
TEST(JsonPrinter, PiecesPrintAsTheWholeDocument) {
    // whole is given the same names on every pass, so it holds the same members for each indent.
    Json whole = Json::object();
    for (const int indent : {-1, 0, 1, 3}) {
        Bytes out;
        JsonPrinter printer(out, indent);
        // Inside an object each member is a name followed by one value or one opened container;
        // close ends the innermost open container.
        printer.openObject();
        std::size_t index = 0;
        Json list = Json::array();
        for (const char* source : kValues) {
            const Json value = Json::parse(source);
            const std::string name = "m" + std::to_string(index++);
            printer.name(name);
            printer.value(value);
            whole[name] = value;
            list.push_back(value);
        }
        printer.name("empty object");
        printer.openObject();
        printer.close();
        printer.name("empty array");
        printer.openArray();
        printer.close();
        printer.name("list");
        printer.openArray();
        for (const Json& element : list) printer.value(element);
        // The five closes below end, in turn, the empty array, the "inner" array, this object, the
        // list and the top object.
        printer.openObject();
        printer.name("inner");
        printer.openArray();
        printer.value(Json(1));
        printer.openArray();
        printer.close();
        printer.close();
        printer.close();
        printer.close();
        printer.close();
        Json expected = whole;
        expected["empty object"] = Json::object();
        expected["empty array"] = Json::array();
        expected["list"] = list;
        expected["list"].push_back(Json::parse(R"({"inner":[1,[]]})"));
        EXPECT_EQ(text(out), expected.dump(indent)) << "indent " << indent;
    }
}

// Values printed whole by printers of their own and placed in a compact
// document print as the document gathered into one value.
TEST(JsonPrinter, PrintedValuesPlaceAsTheyStand) {
    Bytes out;
    JsonPrinter printer(out, -1);
    Json expected = Json::object();
    printer.openObject();
    std::size_t index = 0;
    for (const char* source : kValues) {
        const Json value = Json::parse(source);
        const std::string name = "m" + std::to_string(index++);
        printer.name(name);
        // printed places bytes that printJson already produced as this member's value, just as
        // value would place the parsed value.
        printer.printed(printJson(value, -1));
        expected[name] = value;
    }
    printer.name("list");
    printer.openArray();
    for (const char* source : kValues) printer.printed(printJson(Json::parse(source), -1));
    printer.close();
    printer.close();
    Json list = Json::array();
    for (const char* source : kValues) list.push_back(Json::parse(source));
    expected["list"] = list;
    EXPECT_EQ(text(out), expected.dump());
}

// A text that grows past the size at which its buffer is allocated anew
// keeps every byte, whether it grows by small pieces or by a large one.
TEST(JsonPrinter, LargeTextsPrintAsDump) {
    Json list = Json::array();
    // Half a million elements make the dump larger than kLargeBufferBytes, as checked just below,
    // so the output grows past that size.
    for (int i = 0; i < 500000; ++i) list.push_back("element " + std::to_string(i) + " ü");
    const std::string whole = list.dump();
    ASSERT_GT(whole.size(), kLargeBufferBytes);
    Bytes out;
    JsonPrinter printer(out, -1);
    printer.openArray();
    for (const Json& element : list) printer.value(element);
    // After many small writes, the whole list arrives as one large piece.
    printer.printed(printJson(list, -1));
    printer.close();
    // The expected text is the elements without the list's brackets, then a comma, then the whole
    // list again as the last element.
    EXPECT_EQ(text(out), "[" + whole.substr(1, whole.size() - 2) + "," + whole + "]");
}

TEST(JsonPrinter, RefusesInvalidUtf8AsDumpDoes) {
    const Json bad = Json::parse(R"({"a":["ok"]})");
    Json value = bad;
    // A 0xff byte makes the string invalid UTF-8, which dump refuses with a type_error whose
    // message becomes the reference.
    value["a"].push_back(std::string("bad\xff"));
    std::string expected;
    try {
        (void)value.dump(1);
    } catch (const Json::type_error& e) {
        expected = e.what();
    }
    // If dump had not thrown, the comparison below would prove nothing.
    ASSERT_FALSE(expected.empty());
    for (const bool asName : {false, true}) {
        try {
            Bytes out;
            JsonPrinter printer(out, 1);
            if (asName) {
                printer.openObject();
                printer.name("bad\xff");
            } else {
                printer.value(value);
            }
            FAIL() << "no exception";
        } catch (const Json::type_error& e) {
            // Both paths must raise the same error id as dump; only the value path also compares
            // the full message.
            EXPECT_EQ(e.id, 316);
            if (!asName) {
                EXPECT_EQ(std::string(e.what()), expected);
            }
        }
    }
}

}  // namespace
}  // namespace zelvarin
