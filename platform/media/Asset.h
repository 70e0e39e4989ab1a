#pragma once
// A URL asset: an HLS master (or media) playlist. Its values load asynchronously: "tracks",
// "playable" and "duration" come from the master playlist and the chosen variant's media playlist,
// fetched over the HTTP layer and parsed. Each key's status follows the platform's semantics
// (unknown, loading, loaded, failed, cancelled); the completion runs once per call, on a background
// queue, after every asked key has left the loading state.
//
//   auto asset = media::URLAsset::create(url);
//   asset->resourceLoader()->setDelegate(keyLoader, &drmQueue);
//   asset->loadValuesAsynchronouslyForKeys({"tracks", "playable", "duration"}, [weak] {
//       fnd::dispatchMain([weak] { ... auto tracks = asset->statusOfValueForKey("tracks") ... });
//   });

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Result.h"
#include "media/MediaSelection.h"
#include "media/Playlist.h"
#include "media/Time.h"

namespace media {

class AssetResourceLoader;

enum class KeyValueStatus { Unknown = 0, Loading = 1, Loaded = 2, Failed = 3, Cancelled = 4 };

struct AssetTrack {
    int trackID = 0;
    std::string mediaType;        // "vide", "soun"
    Resolution naturalSize;       // 0 x 0 for audio
    float estimatedDataRate = 0;  // bits per second
    // Once the item has decoded some of it: the codec ("h264", "aac"), and for video the frame rate.
    std::string codec;
    float nominalFrameRate = 0;
};

class URLAsset : public std::enable_shared_from_this<URLAsset> {
  public:
    static std::shared_ptr<URLAsset> create(std::string url);
    ~URLAsset();

    const std::string& URL() const { return url_; }
    std::shared_ptr<AssetResourceLoader> resourceLoader() const { return loader_; }

    void loadValuesAsynchronouslyForKeys(std::vector<std::string> keys, std::function<void()> completion);
    // A failed key (and an unknown one) is the error it failed with, never the value Failed.
    fnd::Result<KeyValueStatus> statusOfValueForKey(const std::string& key) const;
    // Cancels loading: keys still loading become cancelled and their completions run.
    void cancelLoading();

    // Valid once loaded.
    std::vector<AssetTrack> tracks() const;
    bool isPlayable() const;
    Time duration() const;  // indefinite for a playlist without EXT-X-ENDLIST
    MediaSelectionGroupPtr mediaSelectionGroupForMediaCharacteristic(const std::string& characteristic) const;

    // For the player item: the playlists as loaded.
    std::shared_ptr<const MasterPlaylist> masterPlaylist() const;
    std::shared_ptr<const MediaPlaylist> variantPlaylist() const;
    std::string variantURL() const;
    std::int64_t variantBandwidth() const;

    struct Load;

  private:
    explicit URLAsset(std::string url);
    void startLoading();
    void finishLoading(fnd::ErrorPtr error);

    std::string url_;
    std::shared_ptr<AssetResourceLoader> loader_;
    mutable std::mutex mutex_;
    KeyValueStatus status_ = KeyValueStatus::Unknown;
    fnd::ErrorPtr error_;
    std::vector<std::function<void()>> waiting_;
    std::uint64_t transfer_ = 0;
    std::shared_ptr<const MasterPlaylist> master_;
    std::shared_ptr<const MediaPlaylist> variant_;
    std::string variantURL_;
    std::int64_t bandwidth_ = 0;
    Resolution resolution_;
    MediaSelectionGroupPtr audible_;
    MediaSelectionGroupPtr legible_;
};

}  // namespace media
