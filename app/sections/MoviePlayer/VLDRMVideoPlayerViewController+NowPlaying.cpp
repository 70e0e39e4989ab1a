// The now-playing information of the lock screen: one process-wide dictionary; every update writes its
// keys and publishes the whole dictionary, so earlier values travel with each update. Each title starts
// from an empty dictionary, and everything is written on the main thread: the artwork download's
// completion is brought there, and dropped when another title was set up (or the player closed)
// meanwhile. A closed player leaves an empty dictionary: the desktop shows nothing playing. A cast gets
// no set-up of its own, so time and rate are written only over a title's set-up: a player opened over a
// running cast publishes nothing, not a title-less "Playing" whose commands fail.
#include <cstdint>
#include <mutex>

#include "API/VLHTTPClient.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaContent.h"
#include "Model/VLMediaGroup.h"
#include "MoviePlayer/VLDRMVideoPlayerViewController.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "foundation/Numbers.h"
#include "foundation/RunLoop.h"

namespace {

class NowPlayingInfo {
  public:
    static NowPlayingInfo& shared() {
        static NowPlayingInfo info;
        return info;
    }
    // The artwork's completion may come from another thread than the time and rate updates.
    template <class F>
    void update(F&& write) {
        std::lock_guard lock(mutex_);
        write(metadata_);
        media::NowPlayingInfoCenter::shared().setNowPlayingInfo(metadata_);
    }
    // A new title: nothing of the last one stays. Answers the title's generation.
    std::uint64_t restart() {
        std::lock_guard lock(mutex_);
        metadata_ = {};
        setUp_ = true;
        return ++generation_;
    }
    // Nothing plays: an empty dictionary, published, and no write of the last title lands any more.
    void clear() {
        std::lock_guard lock(mutex_);
        metadata_ = {};
        setUp_ = false;
        ++generation_;
        media::NowPlayingInfoCenter::shared().setNowPlayingInfo(metadata_);
    }
    // Writes only over a title's set-up since the last clear.
    template <class F>
    void updateIfSetUp(F&& write) {
        std::lock_guard lock(mutex_);
        if (!setUp_) return;
        write(metadata_);
        media::NowPlayingInfoCenter::shared().setNowPlayingInfo(metadata_);
    }
    // Writes only while `generation` is still the current title.
    template <class F>
    void updateIfCurrent(std::uint64_t generation, F&& write) {
        std::lock_guard lock(mutex_);
        if (generation != generation_) return;
        write(metadata_);
        media::NowPlayingInfoCenter::shared().setNowPlayingInfo(metadata_);
    }

  private:
    std::mutex mutex_;
    fnd::Dictionary metadata_;
    bool setUp_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace

void VLDRMVideoPlayerViewController::setupNowPlaying(const std::shared_ptr<VLItem>& item, double position) {
    if (!item) return;
    // The feed's duration, in whole seconds; none when it is no such number.
    std::optional<std::int64_t> duration;
    if (auto group = item->group()) {
        auto content = group->content();
        if (!content.empty() && content.front())
            if (auto length = content.front()->duration())
                duration = fnd::checkedInteger<std::int64_t>(*length);
    }
    const std::string episode = item->episode();
    const std::string series = item->series();
    const int number = item->episodeInSeason().value_or(0);
    const std::string title = item->title();
    const std::uint64_t generation = NowPlayingInfo::shared().restart();
    NowPlayingInfo::shared().update([&](fnd::Dictionary& info) {
        if (duration) info.set(media::kMediaItemPropertyPlaybackDuration, double(*duration));
        info.set(media::kNowPlayingInfoPropertyElapsedPlaybackTime, position);
        if (!episode.empty() && !series.empty() && number > 0) {
            info.set(media::kMediaItemPropertyTitle, episode);
            info.set(media::kMediaItemPropertyAlbumTitle, series);
            info.set(media::kMediaItemPropertyAlbumTrackNumber, std::int64_t(number));
        } else if (!title.empty()) {
            info.set(media::kMediaItemPropertyTitle, title);
        } else {
            info.remove(media::kMediaItemPropertyTitle);
        }
    });

    auto poster = VLItemClassification::imageURLForType(*item, VLImageType::MoviePoster);
    auto client = VLHTTPClient::sharedClient();
    if (!poster || !client) return;
    VLNetworking::installImageDecoder();  // the poster is decoded by the shared image decoder
    client->downloadImageWithURL(
        *poster, [generation](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> image) {
            if (error || !image) return;
            auto apply = [generation, image] {
                NowPlayingInfo::shared().updateIfCurrent(generation, [&](fnd::Dictionary& info) {
                    info.set(media::kMediaItemPropertyArtwork, image);
                });
            };
            if (fnd::isMainThread())
                apply();
            else
                fnd::dispatchMain(apply);
        });
}

void VLDRMVideoPlayerViewController::clearNowPlaying() {
    NowPlayingInfo::shared().clear();
}

// A closed player publishes nothing more: the receiver it leaves playing still reports to it.
void VLDRMVideoPlayerViewController::updateTime(double seconds) {
    if (tearingDown_) return;
    NowPlayingInfo::shared().updateIfSetUp(
        [&](fnd::Dictionary& info) { info.set(media::kNowPlayingInfoPropertyElapsedPlaybackTime, seconds); });
}

void VLDRMVideoPlayerViewController::updateRate(float rate) {
    if (tearingDown_) return;
    NowPlayingInfo::shared().updateIfSetUp(
        [&](fnd::Dictionary& info) { info.set(media::kNowPlayingInfoPropertyPlaybackRate, double(rate)); });
}
