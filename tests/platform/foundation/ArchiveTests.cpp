/*
 * Sends fnd::Value trees through archivedData() and unarchive() and checks that they come back
 * equal, and that input which cannot be encoded or decoded gives an empty optional. The fixture
 * registers an encoder and a decoder for a small Object subclass before each test and removes them
 * afterwards, since the registry outlives the fixture. Tests of successful trees mostly go through
 * archivedAndBack(); the others call the archive directly because the optional itself is what they
 * examine.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/Archive.h"

namespace {

using fnd::Value;
namespace archive = fnd::archive;

// A model object as the catalogue archives them: fields in, fields out.
class Rating : public fnd::Object {
  public:
    Rating(std::string scheme, Value value) : scheme_(std::move(scheme)), value_(std::move(value)) {}
    std::string className() const override { return "TestRating"; }
    const std::string& scheme() const { return scheme_; }
    const Value& value() const { return value_; }

  private:
    std::string scheme_;
    Value value_;
};

class ArchiveTest : public ::testing::Test {
  protected:
    // The name registered here must match the one in TearDown() and the "$class" entries of the
    // handwritten archives below.
    void SetUp() override {
        archive::registerClass<Rating>(
            "TestRating",
            [](const Rating& r) {
                return Value::dictionary({{"scheme", r.scheme()}, {"value", r.value()}});
            },
            [](const Value& fields) -> std::shared_ptr<Rating> {
                if (!fields["scheme"].isString()) return nullptr;  // refuses what it cannot build
                return std::make_shared<Rating>(fields["scheme"].stringValue(), fields["value"]);
            });
    }
    void TearDown() override { archive::unregisterClass("TestRating"); }

    // A failure is recorded with EXPECT because gtest's ASSERT macros need a function returning
    // void; the caller then goes on with a default Value.
    static Value archivedAndBack(const Value& v) {
        auto data = archive::archivedData(v);
        EXPECT_TRUE(data.has_value());
        if (!data) return Value();
        auto back = archive::unarchive(*data);
        EXPECT_TRUE(back.has_value());
        return back.value_or(Value());
    }
};

TEST_F(ArchiveTest, RoundTripsEveryKindOfValue) {
    // The last two keys start with "$" as the format's own tags do, so they must come back as
    // plain keys. Infinity is here because JSON has no number for it.
    Value tree = Value::dictionary({
        {"string", "tëxt"},
        {"int", -7},
        {"double", 0.1},
        {"bool", true},
        {"null", Value::null()},
        {"date", fnd::Date(1765000000.5)},
        {"bytes", fnd::Bytes{1, 2, 3}},
        {"array", Value::array({1, "two", Value::array({})})},
        {"inf", std::numeric_limits<double>::infinity()},
        {"$class", "a stored key that looks like a tag"},
        {"$$odd", 1},
    });
    Value back = archivedAndBack(tree);
    EXPECT_EQ(back, tree);
    // Kinds are checked apart from equality, so a date returned as a bare number fails whatever ==
    // accepts.
    EXPECT_TRUE(back["date"].isDate());
    EXPECT_TRUE(back["bytes"].isBytes());
    EXPECT_TRUE(back["int"].isInteger());
    EXPECT_TRUE(back["bool"].isBool());
    EXPECT_EQ(back.dictionaryItems().keys(), tree.dictionaryItems().keys());
}

TEST_F(ArchiveTest, RoundTripsObjectsThroughTheRegistry) {
    // The inner object is a field of the outer one, so it must already be decoded when the outer's
    // factory receives its fields.
    auto inner = std::make_shared<Rating>("urn:inner", 12);
    Value tree = Value::array({Value(std::make_shared<Rating>("urn:mpaa", Value(inner))), "plain"});
    Value back = archivedAndBack(tree);
    auto rating = back[0].object<Rating>();
    ASSERT_NE(rating, nullptr);
    EXPECT_EQ(rating->scheme(), "urn:mpaa");
    auto nested = rating->value().object<Rating>();
    ASSERT_NE(nested, nullptr) << "objects inside an object's fields are decoded too";
    EXPECT_EQ(nested->value(), Value(12));
    EXPECT_EQ(back[1], Value("plain"));
}

TEST_F(ArchiveTest, AbsentRootRoundTrips) {
    // Two levels of emptiness: the optional holds a value, and that value is absent. A failed
    // decode would leave the optional itself empty.
    auto data = archive::archivedData(Value());
    ASSERT_TRUE(data.has_value());
    auto back = archive::unarchive(*data);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->isAbsent());
}

TEST_F(ArchiveTest, UnregisteredObjectsCannotBeArchived) {
    // It sits inside an array, so one element that cannot be encoded must fail the whole archive.
    struct Stranger : fnd::Object {
        std::string className() const override { return "Stranger"; }
    };
    EXPECT_FALSE(archive::archivedData(Value::array({Value(std::make_shared<Stranger>())})).has_value());
}

TEST_F(ArchiveTest, UndecodableArchivesGiveNothing) {
    auto good = archive::archivedData(Value::array({Value(std::make_shared<Rating>("s", 1))}));
    ASSERT_TRUE(good.has_value());
    std::string text(good->begin(), good->end());

    // In the "scheme":5 case the envelope and class are fine, but the factory returns null for a
    // non-string scheme, which must fail the decode.
    const std::string cases[] = {
        "",
        "not json",
        text.substr(0, text.size() / 2),                                // truncated
        R"({"top":[1]})",                                               // no envelope
        R"({"archiver":"fnd.archive","version":2,"top":1})",            // unknown version
        R"({"archiver":"fnd.archive","version":1,"top":{"$what":1}})",  // unknown tag
        R"({"archiver":"fnd.archive","version":1,"top":{"$bytes":"%%"}})",
        R"({"archiver":"fnd.archive","version":1,"top":{"$class":"TestRating","$values":{"scheme":5}}})",
        R"({"archiver":"fnd.archive","version":1,"top":{"$class":"TestRating"}})",
    };
    for (const auto& c : cases) EXPECT_FALSE(archive::unarchive(std::string_view(c)).has_value()) << c;

    // The same bytes lose only their decoder. TearDown() unregisters the name again, so a repeated
    // call has to be harmless.
    archive::unregisterClass("TestRating");
    EXPECT_FALSE(archive::unarchive(*good).has_value()) << "a class nobody can decode";
}

}  // namespace
