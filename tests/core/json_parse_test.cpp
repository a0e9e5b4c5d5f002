#include "core/json_parse.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "support/sanitized_build.h"

namespace zelvarin {
namespace {

std::string parseFailure(const std::string& text) {
    try {
        parseJson(text);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<parsed>";
}

std::string nested(std::size_t levels, const std::string& inner = "") {
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

TEST(ParseJson, KeepsMemberOrderAndEveryKindOfValue) {
    const Json v = parseJson(R"( {"z": 1, "a": [true, null, -2, 18446744073709551615, 2.5, "é"], "m": {}} )");
    ASSERT_TRUE(v.is_object());
    EXPECT_EQ(v.dump(), R"({"z":1,"a":[true,null,-2,18446744073709551615,2.5,"é"],"m":{}})");
    EXPECT_TRUE(v["a"][2].is_number_integer());
    EXPECT_TRUE(v["a"][3].is_number_unsigned());
    EXPECT_TRUE(v["a"][4].is_number_float());
}

TEST(ParseJson, ScalarsAtTheTop) {
    EXPECT_EQ(parseJson("7"), Json(7));
    EXPECT_EQ(parseJson(" \"x\" \n"), Json("x"));
    EXPECT_TRUE(parseJson("null").is_null());
}

TEST(ParseJson, RepeatedKeyKeepsFirstPlaceAndLastValue) {
    EXPECT_EQ(parseJson(R"({"a":1,"b":2,"a":3})").dump(), R"({"a":3,"b":2})");
}

TEST(ParseJson, FailuresCarryTheLibrarysMessages) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"{\"a\":1} x",
         "[json.exception.parse_error.101] parse error at line 1, column 9: syntax error while parsing value - "
         "invalid literal; last read: '1} x'; expected end of input"},
        {"{\"a\":1} // note",
         "[json.exception.parse_error.101] parse error at line 1, column 9: syntax error while parsing value - "
         "invalid literal; last read: '1} /'; expected end of input"},
        {"/* c */ {}",
         "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - "
         "invalid literal; last read: '/'"},
        {"",
         "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - "
         "unexpected end of input; expected '[', '{', or a literal"},
        {"{\"n\": 5",
         "[json.exception.parse_error.101] parse error at line 1, column 8: syntax error while parsing object - "
         "unexpected end of input; expected '}'"},
        {"1e400", "[json.exception.out_of_range.406] number overflow parsing '1e400'"},
        {"{\"a\":\"\xff\"}",
         "[json.exception.parse_error.101] parse error at line 1, column 7: syntax error while parsing value - "
         "invalid string: ill-formed UTF-8 byte; last read: '\"\xff'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseFailure(c.text), c.message) << c.text;
        // The same text through the library's own parser fails the same way.
        std::string own;
        try {
            Json parsed = Json::parse(c.text, nullptr, true, false);
            (void)parsed;
        } catch (const std::exception& e) {
            own = e.what();
        }
        EXPECT_EQ(own, c.message) << c.text;
    }
}

TEST(ParseJson, TrailingWhiteSpaceIsAccepted) { EXPECT_EQ(parseJson("{\"a\":1}\n\t \r\n"), Json({{"a", 1}})); }

TEST(ParseJson, NestingUpToTheLimitParses) {
    const Json v = parseJson(nested(kMaxJsonDepth, "1"));
    const Json* p = &v;
    for (std::size_t i = 0; i < kMaxJsonDepth; ++i) {
        ASSERT_TRUE(p->is_array());
        p = &(*p)[0];
    }
    EXPECT_EQ(*p, Json(1));
    EXPECT_EQ(parseJson(nested(kMaxJsonDepth)).dump().size(), 2 * kMaxJsonDepth);
}

TEST(ParseJson, NestingBeyondTheLimitIsAParseError) {
    EXPECT_THROW(parseJson(nested(kMaxJsonDepth + 1)), Json::parse_error);
    EXPECT_EQ(parseFailure(nested(kMaxJsonDepth + 1)),
              "[json.exception.parse_error.101] parse error at line 1, column 513: nesting deeper than 512 levels");

    // Objects count as levels too; brackets inside strings do not; the
    // position is the line and column of the first bracket too many.
    std::string mixed = "{\"x\":\n  ";
    for (int i = 0; i < 255; ++i) mixed += "{\"k[\":[";
    const std::string tail = "\"[[[\" , {}, {\"a\":[";  // levels 512 and 513
    mixed += tail;
    EXPECT_EQ(parseFailure(mixed),
              "[json.exception.parse_error.101] parse error at line 2, column " +
                  std::to_string(2 + 255 * 7 + tail.size()) + ": nesting deeper than 512 levels");
    mixed.pop_back();  // stopping at level 512 is an ordinary syntax error
    EXPECT_NE(parseFailure(mixed).find("unexpected end of input"), std::string::npos);
}

TEST(ParseJson, VeryDeepDocumentIsRefusedWithoutHarm) {
    const std::string deep(100000, '[');
    EXPECT_THROW(parseJson(deep), Json::parse_error);
    const std::string deepObjects = [] {
        std::string s;
        for (int i = 0; i < 100000; ++i) s += "{\"a\":";
        return s;
    }();
    EXPECT_THROW(parseJson(deepObjects), std::exception);
}

// Long arrays of objects are the common shape of map data.
TEST(ParseJson, LongArrayOfObjects) {
    std::string text = "[";
    const int n = 200000;
    for (int i = 0; i < n; ++i) text += (i ? ",{\"id\":" : "{\"id\":") + std::to_string(i) + "}";
    text += "]";
    const Json v = parseJson(text);
    ASSERT_EQ(v.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(v[n - 1]["id"], Json(n - 1));
}

// A repeated key keeps its first place and takes its last value, in objects
// of every size (large ones are searched through an index) and at every
// level, a container replacing a value or a value a container; exactly as
// the JSON library's own parser does.
TEST(ParseJson, RepeatedKeysMeanTheSameInObjectsOfEverySize) {
    auto members = [](int from, int to) {
        std::string text;
        for (int i = from; i < to; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        return text;
    };
    const std::string cases[] = {
        R"({"a":1,"b":2,"a":3})",
        "{" + members(0, 8) + R"("k0":"again"})",
        "{" + members(0, 9) + R"("k0":"again","k8":[1]})",
        "{" + members(0, 40) + R"("k7":{"x":1},"k39":null,"k7":[2,{"k7":3,"k7":4}],"new":0})",
        "{" + members(0, 30) + R"("k5":[)" + "{" + members(0, 20) + R"("k19":"inner"}],"k5":{"z":1}})",
        "[{" + members(0, 12) + R"("k1":1},{)" + members(0, 12) + R"("k11":"b","k11":"c"}])",
        // Objects one after another at one level, a large one before small ones.
        "[{" + members(0, 20) + R"("k3":{"k3":1}},{"k3":2,"k3":3},{},{"k19":{}}])",
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(parseJson(text).dump(), Json::parse(text).dump()) << text;
    }
    const Json v = parseJson(cases[3]);
    ASSERT_EQ(v.size(), 41u);
    EXPECT_EQ(v.begin().key(), "k0");
    EXPECT_EQ(std::next(v.begin(), 7).key(), "k7");
    EXPECT_EQ(v["k7"].dump(), R"([2,{"k7":4}])");
    EXPECT_TRUE(v["k39"].is_null());
    EXPECT_EQ(std::prev(v.end()).key(), "new");
}

// One member per province is the shape of the largest map members.
TEST(ParseJson, ObjectOfVeryManyMembers) {
    const int n = 200000;
    std::string text = "{";
    for (int i = 0; i < n; ++i) text += "\"" + std::to_string(i) + "\":{\"id\":" + std::to_string(i) + "},";
    text += R"("17":"last","0":[]})";
    const Json v = parseJson(text);
    ASSERT_EQ(v.size(), static_cast<std::size_t>(n));
    int i = 0;
    for (auto it = v.begin(); it != v.end(); ++it, ++i) {
        ASSERT_EQ(it.key(), std::to_string(i));
        if (i == 0) {
            EXPECT_EQ(*it, Json::array());
        } else if (i == 17) {
            EXPECT_EQ(*it, Json("last"));
        } else {
            ASSERT_EQ((*it)["id"], Json(i));
        }
    }
}

// Every value counts once, the array that holds them too.
TEST(ParseJson, ValuesBeyondTheLimitAreAParseError) {
    auto zeros = [](std::size_t values) {  // an array and values - 1 zeros
        std::string text = "[";
        for (std::size_t i = 1; i < values; ++i) text += i == 1 ? "0" : ",0";
        return text + "]";
    };
    // A document that wraps others is given a bound of its own, named in
    // the message when it is passed.
    EXPECT_EQ(parseJson(zeros(12), 0, 12).size(), 11u);
    try {
        parseJson(zeros(12), 0, 11);
        ADD_FAILURE() << "parsed beyond its bound";
    } catch (const Json::parse_error& e) {
        EXPECT_STREQ(e.what(), "[json.exception.parse_error.101] parse error: more than 11 values");
    }

    // The default bound: three parses of millions of values, which the
    // sanitized build takes over a minute for.
    if (test::kSanitizedBuild) GTEST_SKIP() << "millions of values";
    EXPECT_EQ(parseJson(zeros(kMaxJsonValues)).size(), kMaxJsonValues - 1);
    EXPECT_THROW(parseJson(zeros(kMaxJsonValues + 1)), Json::parse_error);
    EXPECT_EQ(parseFailure(zeros(kMaxJsonValues + 1)),
              "[json.exception.parse_error.101] parse error: more than 8000000 values");
}

}  // namespace
}  // namespace zelvarin
