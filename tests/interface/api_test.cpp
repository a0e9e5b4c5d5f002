// The interface as a C++ caller sees it: only the public header.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "zelvarin.h"

namespace {

// Copies a library-made string into a std::string and hands the original back to zv_string_free,
// so a test can compare a result without leaking it. A null result becomes "<null>", which shows
// up as a plain mismatch instead of building a std::string from nullptr.
std::string takeText(char* text) {
    std::string out = text == nullptr ? "<null>" : text;
    zv_string_free(text);
    return out;
}

// zv_format_name gives a name only for codes 1 and 2. Zero, a negative code and 3 all come back as
// "unknown" rather than failing.
TEST(Interface, VersionAndNames) {
    EXPECT_STREQ(zv_version_string(), "0.4.1");
    EXPECT_EQ(zv_version_major(), 0);
    EXPECT_EQ(zv_version_minor(), 4);
    EXPECT_EQ(zv_version_patch(), 1);
    EXPECT_EQ(zv_abi_version(), 2);
    EXPECT_STREQ(zv_format_name(0), "unknown");
    EXPECT_STREQ(zv_format_name(-1), "unknown");
    EXPECT_STREQ(zv_format_name(3), "unknown");
    EXPECT_STREQ(zv_format_name(1), "odmap");
    EXPECT_STREQ(zv_format_name(2), "gd5");
}

// A null pointer must be accepted with no effect. The struct then starts from arbitrary values, so
// the checks show that the call overwrote them with the defaults.
TEST(Interface, OptionDefaults) {
    zv_options_defaults(nullptr);
    ConvertOptions o{0, 5, 0, 9, 9, 0};
    zv_options_defaults(&o);
    EXPECT_EQ(o.sidecar, 1);
    EXPECT_EQ(o.derive_geometry, 1);
    EXPECT_EQ(o.translate_scripts, 1);
    EXPECT_EQ(o.strict, 0);
    EXPECT_EQ(o.redraw_terrain, 0);
    EXPECT_EQ(o.synthesize_ocean, 1);
}

// Every accessor given a null handle answers with an empty value rather than failing: counts give
// 0, severity gives -1, worst and origin give 0, strings give "", a report prints as "[]" and a
// world as "{}". Both free functions and zv_detect also accept null.
TEST(Interface, NullHandlesAreHarmless) {
    EXPECT_EQ(zv_report_count(nullptr), 0);
    EXPECT_EQ(zv_report_severity(nullptr, 0), -1);
    EXPECT_STREQ(zv_report_code(nullptr, 0), "");
    EXPECT_STREQ(zv_report_message(nullptr, 0), "");
    EXPECT_EQ(zv_report_worst(nullptr), 0);
    EXPECT_EQ(takeText(zv_report_to_json(nullptr)), "[]");
    zv_report_free(nullptr);
    zv_string_free(nullptr);
    EXPECT_EQ(zv_world_province_count(nullptr), 0);
    EXPECT_EQ(zv_world_nation_count(nullptr), 0);
    EXPECT_EQ(zv_world_script_count(nullptr), 0);
    EXPECT_STREQ(zv_world_name(nullptr), "");
    EXPECT_EQ(zv_world_origin(nullptr), 0);
    zv_world_free(nullptr);
    EXPECT_EQ(takeText(zv_world_to_json(nullptr)), "{}");
    EXPECT_EQ(zv_detect(nullptr), 0);
}

// Each reporting call with a missing argument: the caller's place receives
// an empty Report even though the call fails, and the last error names it.
TEST(Interface, MissingArgumentsStillHandBackAReport) {
    // Each call is wrapped so that the same call can be made once with a place for the report and
    // once with nullptr.
    struct Case {
        const char* name;
        std::function<bool(zv_report**)> call;  // true when the call failed
        const char* error;
    };
    // The failure value differs by function: 1 from zv_convert and zv_save, nullptr from zv_load
    // and zv_world_from_json, and -1 from zv_roundtrip_check.
    const Case cases[] = {
        {"convert", [](zv_report** r) { return zv_convert(nullptr, "out", 2, nullptr, r) == 1; },
         "zv_convert needs an input and an output path"},
        {"convert-output", [](zv_report** r) { return zv_convert("in", nullptr, 2, nullptr, r) == 1; },
         "zv_convert needs an input and an output path"},
        {"load", [](zv_report** r) { return zv_load(nullptr, 0, nullptr, r) == nullptr; }, "zv_load needs a path"},
        {"save", [](zv_report** r) { return zv_save(nullptr, "out", 2, nullptr, r) == 1; },
         "zv_save needs a world and a path"},
        {"from_json", [](zv_report** r) { return zv_world_from_json(nullptr, r) == nullptr; },
         "zv_world_from_json needs a document"},
        {"roundtrip", [](zv_report** r) { return zv_roundtrip_check(nullptr, 2, nullptr, r) == -1; },
         "zv_roundtrip_check needs a path"},
    };
    for (const Case& c : cases) {
        // The report starts as a non-null sentinel rather than nullptr, so the call must overwrite
        // it with a real report. A call that set it to null fails the assertion below.
        zv_report* report = reinterpret_cast<zv_report*>(0x1);
        EXPECT_TRUE(c.call(&report)) << c.name;
        ASSERT_NE(report, nullptr) << c.name;
        EXPECT_EQ(zv_report_count(report), 0) << c.name;
        EXPECT_EQ(zv_report_worst(report), 0) << c.name;
        // The failing call sets the thread's last error, and that text names which arguments were
        // missing.
        EXPECT_STREQ(zv_last_error(), c.error) << c.name;
        EXPECT_EQ(takeText(zv_report_to_json(report)), "[]");
        // On an empty report, index 0 and index -1 are both out of range, so they give -1 and "".
        EXPECT_EQ(zv_report_severity(report, 0), -1);
        EXPECT_STREQ(zv_report_code(report, -1), "");
        zv_report_free(report);
        // Without a place nothing is left allocated (the sanitizer build checks).
        EXPECT_TRUE(c.call(nullptr)) << c.name;
    }
}

// Format code 3 names no format, and the load fails with a message naming the path as neither
// kind. Nothing is added to the report, even though the path does not exist.
TEST(Interface, LoadWithAnUnknownFormatDoesNotLookAtThePath) {
    zv_report* report = nullptr;
    EXPECT_EQ(zv_load("/no/such/path", 3, nullptr, &report), nullptr);
    EXPECT_STREQ(zv_last_error(), "/no/such/path is neither an Open Doctrines .odmap nor a GD5 map directory");
    EXPECT_EQ(zv_report_count(report), 0);
    zv_report_free(report);
}

// The failed load first leaves a known last error. zv_detect then answers 0 for a missing path
// through its return value alone and must leave that text untouched.
TEST(Interface, DetectSetsNoLastError) {
    zv_load("/first/failure", 3, nullptr, nullptr);
    const std::string before = zv_last_error();
    EXPECT_EQ(zv_detect("/definitely/not/here"), 0);
    EXPECT_EQ(zv_last_error(), before);
}

// The last error is kept per thread. A new thread sees "" although the main thread has just
// failed, and a failure on another thread does not replace the main thread's message.
TEST(Interface, LastErrorBelongsToItsThread) {
    zv_load(nullptr, 0, nullptr, nullptr);
    std::string other = "unset";
    std::thread([&] { other = zv_last_error(); }).join();
    EXPECT_EQ(other, "");
    std::thread([] { zv_save(nullptr, nullptr, 2, nullptr, nullptr); }).join();
    EXPECT_STREQ(zv_last_error(), "zv_load needs a path");
}

// A report is not tied to the thread that made it. Each join orders the write of report before it
// is read, and the free before the test ends.
TEST(Interface, AReportMadeOnOneThreadIsFreedOnAnother) {
    zv_report* report = nullptr;
    std::thread([&] { zv_convert(nullptr, nullptr, 0, nullptr, &report); }).join();
    ASSERT_NE(report, nullptr);
    std::thread([&] { zv_report_free(report); }).join();
}


// ---- The interchange document, end to end ----

// A document already in the printed form: reading and printing it again
// gives the same text, byte for byte.
const char* const kCanonical = R"({
 "schema": "zelvarin/world/1",
 "name": "Île",
 "description": "",
 "author": "",
 "license": "",
 "date": {
  "year": 1936,
  "month": 3,
  "day": 1,
  "turn": 0,
  "ad": true
 },
 "origin": "gd5",
 "raster": {
  "width": 4,
  "height": 3,
  "pixels": 0,
  "digest": 14695981039346656037
 },
 "provinces": [
  {
   "id": 1,
   "name": "Nord",
   "owner": "ABC",
   "is_sea": false,
   "is_coastal": true,
   "terrain": "plains",
   "population": 12,
   "industry": 1,
   "fortification": 0,
   "port_level": 2,
   "center": [
    1,
    2
   ],
   "neighbors": [],
   "cores": [
    "ABC"
   ]
  }
 ],
 "nations": [
  {
   "key": "ABC",
   "name": "Alpha",
   "adjective": "Alphan",
   "color": "#a0b0c0",
   "treasury": 2.5,
   "leader_name": "",
   "leader_title": "",
   "playable": true,
   "flag_bytes": 0,
   "relations": {
    "DEF": {
     "at_war": true
    }
   }
  }
 ],
 "events": [
  {
   "name": "e",
   "owner": "ABC",
   "trigger": "both",
   "fire_once": true,
   "conditions": [],
   "actions": []
  }
 ],
 "scripts": [
  {
   "name": "main.lua",
   "entrypoint": true,
   "text": "-- ok"
  },
  {
   "name": "lib.lua",
   "entrypoint": false,
   "text": ""
  }
 ],
 "sidecar": {
  "gd5": {
   "seas": [
    1
   ]
  }
 },
 "sidecar_blobs": {}
})";

// Reading kCanonical and printing it must give the same text, including the non-ASCII name. The
// "gd5" origin string must map to ZV_FORMAT_GD5.
TEST(Interchange, ADocumentReadsAndPrintsBackUnchanged) {
    zv_report* report = nullptr;
    zv_world* world = zv_world_from_json(kCanonical, &report);
    ASSERT_NE(world, nullptr) << zv_last_error();
    EXPECT_EQ(zv_report_count(report), 0);
    EXPECT_STREQ(zv_world_name(world), "Île");
    EXPECT_EQ(zv_world_origin(world), ZV_FORMAT_GD5);
    EXPECT_EQ(zv_world_province_count(world), 1);
    EXPECT_EQ(zv_world_nation_count(world), 1);
    EXPECT_EQ(zv_world_script_count(world), 3);
    EXPECT_EQ(takeText(zv_world_to_json(world)), kCanonical);
    zv_world_free(world);
    zv_report_free(report);
}

TEST(Interchange, PrintingPutsMembersInOrderAndDropsWhatIsNotModelled) {
    // Members out of order, unknown members, sizes that only a real raster,
    // flag or blob could have, defaults left out.
    const char* text = R"({"sidecar_blobs":{"od/a":3},"unknown":1,"name":"x","origin":"odmap",
        "raster":{"digest":5,"pixels":12,"height":3,"width":4},
        "nations":[{"flag_bytes":99,"key":"K","flag":"f.png","relations":{"Z":{"ally":false}}}],
        "events":[{"actions":[{"params":null,"kind":"k"}],"conditions":[{"kind":"c"}]}],
        "provinces":[{"neighbors":[2,3],"id":7,"extra":{"od":1},"center":[1,2,3]}]})";
    // Traced against the expected print: members come out in a fixed order, and the unknown
    // top-level member, the sidecar blob and the flag_bytes of 99 are dropped. Raster pixels and
    // digest are not taken from the input: the print shows pixels 0 and the same digest kCanonical
    // carries. The center keeps only two of its three numbers, and a relation holding only "ally":
    // false disappears. A null params is left out. Missing members print their defaults: date
    // 1/1/1, color "#808080", trigger "both", chain "AND".
    zv_world* world = zv_world_from_json(text, nullptr);
    ASSERT_NE(world, nullptr) << zv_last_error();
    EXPECT_EQ(takeText(zv_world_to_json(world)), R"({
 "schema": "zelvarin/world/1",
 "name": "x",
 "description": "",
 "author": "",
 "license": "",
 "date": {
  "year": 1,
  "month": 1,
  "day": 1,
  "turn": 0,
  "ad": true
 },
 "origin": "odmap",
 "raster": {
  "width": 4,
  "height": 3,
  "pixels": 0,
  "digest": 14695981039346656037
 },
 "provinces": [
  {
   "id": 7,
   "name": "",
   "owner": "",
   "is_sea": false,
   "is_coastal": false,
   "terrain": "",
   "population": 0,
   "industry": 0,
   "fortification": 0,
   "port_level": 0,
   "center": [
    1,
    2
   ],
   "neighbors": [
    2,
    3
   ],
   "extra": {
    "od": 1
   }
  }
 ],
 "nations": [
  {
   "key": "K",
   "name": "",
   "adjective": "",
   "color": "#808080",
   "treasury": 0.0,
   "leader_name": "",
   "leader_title": "",
   "playable": true,
   "flag": "f.png",
   "flag_bytes": 0
  }
 ],
 "events": [
  {
   "name": "",
   "owner": "",
   "trigger": "both",
   "fire_once": true,
   "conditions": [
    {
     "kind": "c",
     "op": "",
     "value": "",
     "subject": "",
     "chain": "AND"
    }
   ],
   "actions": [
    {
     "kind": "k",
     "target": "",
     "message": ""
    }
   ]
  }
 ],
 "scripts": [],
 "sidecar": {},
 "sidecar_blobs": {}
})");
    zv_world_free(world);
}

// The failed load sets a known last error first. That text is still in place afterwards, which
// shows that a non-object document reports through the report only.
TEST(Interchange, NotAnObjectFailsWithBadJsonAndLeavesTheLastError) {
    zv_load(nullptr, 0, nullptr, nullptr);  // a known last error
    for (const char* text : {"[]", " 3 ", "null", "\"x\""}) {
        zv_report* report = nullptr;
        EXPECT_EQ(zv_world_from_json(text, &report), nullptr) << text;
        // Exactly one entry is expected: an error with code "model.badjson", which makes
        // zv_report_worst give 2.
        ASSERT_EQ(zv_report_count(report), 1) << text;
        EXPECT_EQ(zv_report_severity(report, 0), ZV_SEVERITY_ERROR);
        EXPECT_STREQ(zv_report_code(report, 0), "model.badjson");
        EXPECT_STREQ(zv_report_message(report, 0), "the interchange model must be a JSON object");
        EXPECT_EQ(zv_report_worst(report), 2);
        EXPECT_STREQ(zv_last_error(), "zv_load needs a path") << text;
        zv_report_free(report);
        // Without a place for the report, the call still fails with nullptr.
        EXPECT_EQ(zv_world_from_json(text, nullptr), nullptr);
    }
}

// Parse and type errors are the opposite of the non-object case: the report stays empty, and the
// JSON library's exception text goes to the last error after a fixed prefix. Code 302 means a
// member of the wrong kind. Code 306 means a value() lookup on something that is not an object,
// such as a non-object array element or relation.
TEST(Interchange, MalformedDocumentsNameTheirFault) {
    struct Case {
        const char* text;
        const char* error;  // after "could not parse the model: "
    };
    const Case cases[] = {
        // Not JSON, or more than one value.
        {"{\"name\":\"a\"} // note",
         "[json.exception.parse_error.101] parse error at line 1, column 14: syntax error while parsing value - "
         "invalid literal; last read: '\"a\"} /'; expected end of input"},
        {"{} {}",
         "[json.exception.parse_error.101] parse error at line 1, column 4: syntax error while parsing value - "
         "unexpected '{'; expected end of input"},
        {"/**/{}",
         "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - "
         "invalid literal; last read: '/'"},
        {"",
         "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - "
         "unexpected end of input; expected '[', '{', or a literal"},
        {"{\"turn\": 1e999}", "[json.exception.out_of_range.406] number overflow parsing '1e999'"},
        // Members of the wrong kind.
        {R"({"name":5})", "[json.exception.type_error.302] type must be string, but is number"},
        {R"({"license":null})", "[json.exception.type_error.302] type must be string, but is null"},
        {R"({"date":{"turn":true}})", "[json.exception.type_error.302] type must be number, but is boolean"},
        {R"({"date":{"year":"1936"}})", "[json.exception.type_error.302] type must be number, but is string"},
        {R"({"date":{"ad":1}})", "[json.exception.type_error.302] type must be boolean, but is number"},
        {R"({"origin":2})", "[json.exception.type_error.302] type must be string, but is number"},
        {R"({"raster":{"width":[4]}})", "[json.exception.type_error.302] type must be number, but is array"},
        {R"({"provinces":[{"id":true}]})", "[json.exception.type_error.302] type must be number, but is boolean"},
        {R"({"provinces":[{"population":false}]})",
         "[json.exception.type_error.302] type must be number, but is boolean"},
        {R"({"provinces":[{"industry":"3"}]})", "[json.exception.type_error.302] type must be number, but is string"},
        {R"({"provinces":[{"is_sea":0}]})", "[json.exception.type_error.302] type must be boolean, but is number"},
        {R"({"provinces":[{"center":["1",2]}]})",
         "[json.exception.type_error.302] type must be number, but is string"},
        {R"({"provinces":[{"neighbors":[1,true]}]})",
         "[json.exception.type_error.302] type must be number, but is boolean"},
        {R"({"provinces":[{"cores":["A",1]}]})", "[json.exception.type_error.302] type must be string, but is number"},
        {R"({"provinces":[{"resources":{"oil":{"a":true}}}]})",
         "[json.exception.type_error.302] type must be number, but is boolean"},
        {R"({"nations":[{"color":8421504}]})", "[json.exception.type_error.302] type must be string, but is number"},
        {R"({"nations":[{"treasury":true}]})", "[json.exception.type_error.302] type must be number, but is boolean"},
        {R"({"nations":[{"claims":[null]}]})", "[json.exception.type_error.302] type must be number, but is null"},
        {R"({"nations":[{"relations":{"B":{"ally":1}}}]})",
         "[json.exception.type_error.302] type must be boolean, but is number"},
        {R"({"events":[{"fire_once":"yes"}]})", "[json.exception.type_error.302] type must be boolean, but is string"},
        {R"({"events":[{"actions":[{"kind":1}]}]})",
         "[json.exception.type_error.302] type must be string, but is number"},
        {R"({"scripts":[{"entrypoint":1}]})", "[json.exception.type_error.302] type must be boolean, but is number"},
        // Elements and member values that must be objects.
        {R"({"provinces":[3]})", "[json.exception.type_error.306] cannot use value() with number"},
        {R"({"provinces":[[]]})", "[json.exception.type_error.306] cannot use value() with array"},
        {R"({"provinces":[{"resources":{"oil":5}}]})", "[json.exception.type_error.306] cannot use value() with number"},
        {R"({"nations":["GER"]})", "[json.exception.type_error.306] cannot use value() with string"},
        {R"({"nations":[{"relations":{"B":true}}]})",
         "[json.exception.type_error.306] cannot use value() with boolean"},
        {R"({"events":[{"conditions":["x"]}]})", "[json.exception.type_error.306] cannot use value() with string"},
        {R"({"events":[{"actions":[null]}]})", "[json.exception.type_error.306] cannot use value() with null"},
        {R"({"scripts":[null]})", "[json.exception.type_error.306] cannot use value() with null"},
        // Members are read in a fixed order: provinces before scripts.
        {R"({"scripts":[1],"provinces":[{"id":"x"}]})",
         "[json.exception.type_error.302] type must be number, but is string"},
    };
    // Each case checks the full message. This pins down which member fails first when members are
    // read in the fixed order, for example provinces before scripts.
    for (const Case& c : cases) {
        zv_report* report = nullptr;
        EXPECT_EQ(zv_world_from_json(c.text, &report), nullptr) << c.text;
        EXPECT_EQ(std::string(zv_last_error()), std::string("could not parse the model: ") + c.error) << c.text;
        EXPECT_EQ(zv_report_count(report), 0) << c.text;
        zv_report_free(report);
    }
}

TEST(Interchange, NestingIsLimited) {
    // The prefix {"sidecar": is 11 characters long. The outer object plus 511 brackets makes 512
    // levels, the largest depth accepted.
    const std::string ok = "{\"sidecar\":" + std::string(511, '[') + std::string(511, ']') + "}";
    zv_world* world = zv_world_from_json(ok.c_str(), nullptr);
    ASSERT_NE(world, nullptr) << zv_last_error();
    // A world this deep must also print, not just parse.
    EXPECT_NE(takeText(zv_world_to_json(world)), "<null>");
    zv_world_free(world);

    // Here the 512th bracket, at column 11 + 512 = 523, opens level 513. The parse stops there
    // with the nesting message, without going through the 100000 brackets.
    const std::string deep = "{\"sidecar\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_EQ(zv_world_from_json(deep.c_str(), nullptr), nullptr);
    EXPECT_STREQ(zv_last_error(),
                 "could not parse the model: [json.exception.parse_error.101] parse error at line 1, column 523: "
                 "nesting deeper than 512 levels");
}

}  // namespace
