/*
 * Checks JsonObjectBuilder and JsonMemberIndex against the library's own object operations. A
 * builder filled with repeated names must dump as operator[] would build it, count distinct names,
 * empty itself on take or clear, and still see members appended to its object from outside. The
 * index must return the first member of each name, as the object's own find does, and nothing for
 * arrays or null.
 */
#include "core/json_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace zelvarin {
namespace {

// Returns the message of whatever step throws, or "<no error>", so two failures compare as plain
// strings.
std::string failure(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// Names with repeats, in and past the size at which the builder indexes.
std::vector<std::string> namesWithRepeats(int distinct) {
    std::vector<std::string> names;
    // Each i adds a new name, and every third i (i % 3 == 2) also repeats n(i/2), which is always
    // an earlier name; for 5 this gives n0 n1 n2 n1 n3 n4 n0, seven names with five distinct.
    for (int i = 0; i < distinct; ++i) {
        names.push_back("n" + std::to_string(i));
        if (i % 3 == 2) names.push_back("n" + std::to_string(i / 2));
    }
    // The final n0 makes even a one-name list repeat a name.
    names.push_back("n0");
    return names;
}

TEST(JsonObjectBuilder, MeansWhatOperatorBracketMeans) {
    for (int distinct : {1, 5, 8, 9, 40, 3000}) {
        Json expected = Json::object();
        JsonObjectBuilder builder;
        int value = 0;
        for (const std::string& name : namesWithRepeats(distinct)) {
            // Both receive the same sequence, so a repeat must overwrite in place in each;
            // comparing dumps checks order as well as values.
            expected[name] = value;
            builder[name] = value;
            ++value;
        }
        // size counts distinct names, not assignments.
        EXPECT_EQ(builder.size(), static_cast<std::size_t>(distinct));
        EXPECT_EQ(builder.take().dump(), expected.dump()) << distinct;
        EXPECT_TRUE(builder.empty());
    }
}

// A builder emptied and filled again, large after small and small after
// large (its table kept or let go), means what a fresh one means.
TEST(JsonObjectBuilder, FillsAgainAfterClearAsNew) {
    JsonObjectBuilder builder;
    for (int distinct : {5000, 9, 12, 1, 40, 5000, 3000, 20, 9}) {
        Json expected = Json::object();
        int value = 0;
        for (const std::string& name : namesWithRepeats(distinct)) {
            builder[name] = value;
            // Only sizes up to 40 are taken and compared; larger ones are cleared, so no expected
            // object is built for them.
            if (distinct <= 40) expected[name] = value;
            ++value;
        }
        EXPECT_EQ(builder.size(), static_cast<std::size_t>(distinct));
        EXPECT_EQ(builder.find("absent"), nullptr);
        for (int i = 0; i < distinct; ++i) ASSERT_NE(builder.find("n" + std::to_string(i)), nullptr) << distinct;
        if (distinct <= 40) {
            Json built = builder.take();
            EXPECT_EQ(built.dump(), expected.dump()) << distinct;
        } else {
            builder.clear();
        }
        EXPECT_TRUE(builder.empty());
    }
}

TEST(JsonObjectBuilder, FillsAnObjectInPlaceAndSeesMembersAddedBeside) {
    Json object = {{"a", 1}};
    JsonObjectBuilder builder(object);
    for (int i = 0; i < 20; ++i) builder["m" + std::to_string(i)] = i;
    // appendNewMember writes to the object directly, not through the builder, yet the builder's
    // find must still see the new member.
    appendNewMember(object, "beside", true);
    builder["a"] = 2;
    ASSERT_NE(builder.find("beside"), nullptr);
    EXPECT_EQ(*builder.find("beside"), Json(true));
    EXPECT_EQ(builder.find("absent"), nullptr);
    EXPECT_TRUE(builder.contains("m19"));
    // One original member, twenty from the builder and one appended make 22; "a" stays first and
    // holds its new value.
    EXPECT_EQ(object.size(), 22u);
    EXPECT_EQ(object.begin().key(), "a");
    EXPECT_EQ(object["a"], Json(2));
    EXPECT_EQ(std::prev(object.end()).key(), "beside");
}

TEST(JsonObjectBuilder, NullBecomesAnObjectAndOtherKindsThrowAsOperatorBracket) {
    Json null;
    JsonObjectBuilder{null}["x"] = 1;
    EXPECT_EQ(null.dump(), R"({"x":1})");
    for (Json value : {Json::array(), Json(3), Json("t"), Json(true)}) {
        Json copy = value;
        // Constructing a builder over each kind that is neither object nor null must throw the
        // same message as operator[] on a copy.
        EXPECT_EQ(failure([&] { JsonObjectBuilder builder(value); }), failure([&] { copy["x"]; }));
    }
}

// Members appended unchecked may share a name; lookups see the first, as
// the object's own find does.
TEST(JsonMemberIndex, FindsTheFirstMemberOfEachName) {
    for (int size : {3, 8, 9, 500}) {
        Json object = Json::object();
        // Names cycle modulo size/2+1, so for 8 they run k0..k4 and then k0..k2 again, and k5..k7
        // are never present.
        for (int i = 0; i < size; ++i) appendNewMember(object, "k" + std::to_string(i % (size / 2 + 1)), i);
        const JsonMemberIndex index(object);
        for (int i = 0; i < size; ++i) {
            const std::string name = "k" + std::to_string(i);
            const auto own = object.find(name);
            const Json* found = index.find(name);
            ASSERT_EQ(found == nullptr, own == object.end()) << name;
            if (found != nullptr) {
                // The index must point at the very member the object's own find returns, the first
                // of its name.
                EXPECT_EQ(found, &*own) << name;
            }
        }
    }
    // Over a non-object the index finds nothing instead of throwing.
    EXPECT_EQ(JsonMemberIndex(Json::array({1})).find("0"), nullptr);
    EXPECT_EQ(JsonMemberIndex(Json()).find(""), nullptr);
}

}  // namespace
}  // namespace zelvarin
