// Media model behaviour that needs no store: profiles, unrated values, audio tracks, equality.
#include <gmock/gmock.h>

#include "Model/VLMediaAudioTrack.h"
#include "Model/VLMediaModels.h"
#include "Model/VLMediaRating.h"
#include "Model/VLThumbnail.h"
#include "foundation/Archive.h"
#include "foundation/Device.h"
#include "foundation/Json.h"

using ::testing::ElementsAre;

namespace {

class ThumbnailProfileTest : public ::testing::Test {
  protected:
    // The device object is shared by the whole process, so an idiom left set here would leak into
    // later tests.
    void TearDown() override { fnd::Device::current().resetForTesting(); }
};

TEST_F(ThumbnailProfileTest, ProfileForTypeByIdiom) {
    // Types 0, 1, 2 and 5 depend on the idiom; the other rows give the same profile on both. The
    // numbers 10 and 100 get the poster profile, the same one as type 8. Types 5 and 9 agree on
    // the pad and differ on the phone.
    struct Case {
        unsigned type;
        const char* pad;
        const char* phone;
    } cases[] = {{0, "VTLM-THUMB-448-252", "LUMENO-THUMB"},
                 {1, "VTLM-MOVIE-BANNER-720-290", "VTLM-MOVIE-BANNER-640-257"},
                 {2, "VTLM-MOVIE-POSTER-720-405", "VTLM-MOVIE-POSTER-640-360"},
                 {3, "LUMENO-POSTER-LARGE", "LUMENO-POSTER-LARGE"},
                 {4, "LUMENO-SEASONAL-HUG", "LUMENO-SEASONAL-HUG"},
                 {5, "LUMENO-CAROUSEL", "VTLM-MOVIE-CAROUSEL-640-268"},
                 {6, "LUMENO-THUMB", "LUMENO-THUMB"},
                 {7, "LUMENO-BANNER", "LUMENO-BANNER"},
                 {8, "LUMENO-POSTER", "LUMENO-POSTER"},
                 {9, "LUMENO-CAROUSEL", "LUMENO-CAROUSEL"},
                 {10, "LUMENO-POSTER", "LUMENO-POSTER"},
                 {100, "LUMENO-POSTER", "LUMENO-POSTER"}};
    for (const Case& c : cases) {
        // Set before each lookup, because the profile is chosen from the idiom at the time of the
        // call.
        fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Pad);
        EXPECT_EQ(VLThumbnail::profileForType(c.type), c.pad) << c.type;
        fnd::Device::current().setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Phone);
        EXPECT_EQ(VLThumbnail::profileForType(c.type), c.phone) << c.type;
    }
}

TEST(MediaRatingTest, UnratedValuesInOrder) {
    // ElementsAre checks the order and the count as well, so an added or moved value fails here.
    EXPECT_THAT(VLMediaRating::unratedValues(), ElementsAre("Unrated", "NR", "NR-ADULT", "X", "XX", "XXX"));
}

TEST(MediaAudioTrackTest, BuiltFromReceiverJSON) {
    // Both "language" and "lang" are present with different values, to show which one is used.
    auto json = fnd::parseJSON(R"({"language": "sv", "lang": "fi", "name": "Svenska", "streamIndex": 3,
                                   "enabled": true, "type": "audio/mp4", "url": "u", "profile": "p", "extra": 1})");
    ASSERT_TRUE(json);
    auto track = VLMediaAudioTrack::fromJSONDictionary(*json);
    // "language" wins over "lang", which would have given "fi".
    EXPECT_EQ(track->lang(), "sv");
    EXPECT_EQ(track->name(), "Svenska");
    EXPECT_EQ(track->streamIndex(), 3);
    EXPECT_TRUE(track->enabled());
    EXPECT_EQ(track->type(), "audio/mp4");
    EXPECT_EQ(track->profile(), "p");
    // Keys that are not properties of the model are dropped, not carried along.
    EXPECT_FALSE(track->dictionaryValue().contains("extra"));
    // The message carries the track's name, not its language. The text is compared exactly,
    // including the space after the colon.
    EXPECT_EQ(track->chromecastDubbingJSON(), R"({"audioTrack": "Svenska"})");
}

TEST(MediaAudioTrackTest, DubbingMessageEscapesTheName) {
    // Put into the message unescaped, this name would end the string early and add a second key
    // "y".
    auto track =
        VLMediaAudioTrack::fromJSONDictionary(fnd::Value::dictionary({{"name", R"(Dub "x", "y": 1)"}}));
    // Parsing the message back shows that the name survives whole, and the count of 1 shows that
    // no extra key slipped in.
    auto message = fnd::parseJSON(track->chromecastDubbingJSON());
    ASSERT_TRUE(message);
    EXPECT_EQ((*message)["audioTrack"].stringValue(), R"(Dub "x", "y": 1)");
    EXPECT_EQ(message->count(), 1u);
}

TEST(MediaModelValueTest, EqualityAndArchivingByProperties) {
    // Registration comes before the archive round trip below, which must bring back a
    // VLMediaRating and not just its fields.
    VLMediaModels::registerArchiveClasses();
    // The two inputs differ in key order and in the unknown key "x". Neither may affect equality.
    auto a = VLMediaRating::modelWithDictionary(
        fnd::Value::dictionary({{"scheme", "s"}, {"ratingValue", "15"}, {"x", 1}}));
    auto b =
        VLMediaRating::modelWithDictionary(fnd::Value::dictionary({{"ratingValue", "15"}, {"scheme", "s"}}));
    EXPECT_TRUE(a->isEqual(*b));
    // Equal models must have equal hashes, or hashed collections would treat them as different.
    EXPECT_EQ(a->hash(), b->hash());
    auto copy = a->copy();
    // If the copy shared its values with the original, both would change here and still compare
    // equal.
    copy->setValueForKey("ratingValue", "11");
    EXPECT_FALSE(copy->isEqual(*a));

    // The model is archived inside an array, so this also covers decoding an object nested in
    // another value.
    auto data = fnd::archive::archivedData(fnd::Value(fnd::Array{fnd::Value(a)}));
    ASSERT_TRUE(data);
    auto back = fnd::archive::unarchive(*data);
    ASSERT_TRUE(back);
    auto decoded = (*back)[0].object<VLMediaRating>();
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->isEqual(*a));
}

}  // namespace
