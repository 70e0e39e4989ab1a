/*
 * Loads a stream's playlists in the background and answers questions about them. The first fetch
 * brings either a media playlist, which is used directly, or a master playlist, whose first
 * variant is then fetched. Both paths end in finishLoading, which settles one status for the whole
 * asset and releases the waiting completions. Fetch callbacks and callers share the state under
 * mutex_, and completions go to the global queue once it is released. A cancelled load can be
 * asked for again; a loaded or failed one stays as it is.
 */
#include "media/Asset.h"

#include "foundation/Queues.h"
#include "media/ContentKey.h"
#include "media/Player.h"
#include "media/ResourceLoader.h"
#include "media/detail/Fetch.h"

namespace media {

namespace {

// These keys share a single status: asking for one of them loads them all.
const char* const kKeys[] = {"tracks", "playable", "duration"};

bool isKnownKey(const std::string& key) {
    for (const char* k : kKeys)
        if (key == k) return true;
    return false;
}

fnd::ErrorPtr playlistError(const fnd::ErrorPtr& cause, const std::string& url) {
    fnd::Dictionary info;
    info[fnd::kLocalizedDescriptionKey] = "The playlist could not be loaded.";
    info[fnd::kURLErrorFailingURLStringKey] = url;
    return fnd::Error::make(kMediaErrorDomain, MediaError::PlaylistUnavailable, std::move(info))
        ->withUnderlyingError(cause);
}

// Null when the variant names no group of this type or the master playlist lists no renditions for
// it.
MediaSelectionGroupPtr groupOf(const MasterPlaylist& master, const VariantStream& variant,
                               RenditionType type) {
    const std::string& id = type == RenditionType::Audio ? variant.audioGroup : variant.subtitlesGroup;
    if (id.empty()) return nullptr;
    std::vector<MediaSelectionOptionPtr> options;
    MediaSelectionOptionPtr preferred;
    for (const Rendition* r : master.renditionsOf(type, id)) {
        auto option = std::make_shared<const MediaSelectionOption>(
            type == RenditionType::Audio ? kMediaTypeAudio : kMediaTypeSubtitle, r->name, r->language,
            r->uri);
        // Only the first default counts. The pointer is copied here because the next line moves it
        // away.
        if (r->isDefault && !preferred) preferred = option;
        options.push_back(std::move(option));
    }
    if (options.empty()) return nullptr;
    const bool audible = type == RenditionType::Audio;
    return std::make_shared<const MediaSelectionGroup>(
        audible ? kMediaCharacteristicAudible : kMediaCharacteristicLegible, std::move(options), preferred,
        !audible);
}

}  // namespace

std::shared_ptr<URLAsset> URLAsset::create(std::string url) {
    // An asset is made to be played: the media libraries load while its playlists and keys do.
    preparePlayback();
    // The asset must be owned by a shared_ptr: startLoading takes weak_from_this, and with an
    // empty one the callbacks would drop their results.
    return std::shared_ptr<URLAsset>(new URLAsset(std::move(url)));
}

URLAsset::URLAsset(std::string url)
    : url_(std::move(url)), loader_(std::make_shared<AssetResourceLoader>()) {}

// This can run in the middle of a load, since the fetch callbacks hold only weak references to the
// asset.
URLAsset::~URLAsset() {
    detail::cancelFetch(transfer_);
}

// Callers that arrive during a load join it through waiting_. When the load is already settled, or
// none of the keys is known, the completion is queued at once; a mix of known and unknown keys
// loads normally.
void URLAsset::loadValuesAsynchronouslyForKeys(std::vector<std::string> keys,
                                               std::function<void()> completion) {
    bool start = false;
    bool done = false;
    {
        std::lock_guard lock(mutex_);
        bool anyKnown = false;
        for (const auto& k : keys) anyKnown = anyKnown || isKnownKey(k);
        if (!anyKnown || status_ == KeyValueStatus::Loaded || status_ == KeyValueStatus::Failed) {
            done = true;
        } else {
            waiting_.push_back(std::move(completion));
            if (status_ != KeyValueStatus::Loading) {
                status_ = KeyValueStatus::Loading;
                start = true;
            }
        }
    }
    if (done) {
        if (completion) fnd::globalQueue().async(std::move(completion));
        return;
    }
    // Called after the block above has released mutex_, because startLoading takes it again.
    if (start) startLoading();
}

fnd::Result<KeyValueStatus> URLAsset::statusOfValueForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (!isKnownKey(key))
        return fnd::Error::make(kMediaErrorDomain, MediaError::Unknown, "Unknown key " + key);
    // A failed load is reported as its error, so callers do not see Failed as a value.
    if (status_ == KeyValueStatus::Failed) return error_;
    return status_;
}

// Does nothing unless a load is under way. Waiting completions still run, and a caller learns of
// the cancellation from the status.
void URLAsset::cancelLoading() {
    std::vector<std::function<void()>> waiting;
    std::uint64_t transfer = 0;
    {
        std::lock_guard lock(mutex_);
        if (status_ != KeyValueStatus::Loading) return;
        status_ = KeyValueStatus::Cancelled;
        waiting.swap(waiting_);
        transfer = std::exchange(transfer_, 0);
    }
    // Done without the lock, which the fetch callbacks take too.
    detail::cancelFetch(transfer);
    for (auto& w : waiting)
        if (w) fnd::globalQueue().async(std::move(w));
}

void URLAsset::startLoading() {
    auto weak = weak_from_this();
    // The last step of both paths: parses the media playlist and stores it with its URL.
    auto onVariant = [weak](std::string url, detail::FetchResult r) {
        auto self = weak.lock();
        if (!self) return;
        if (r.error) return self->finishLoading(playlistError(r.error, url));
        auto parsed = parseMediaPlaylist(r.body, url);
        if (!parsed) return self->finishLoading(playlistError(parsed.error(), url));
        {
            std::lock_guard lock(self->mutex_);
            self->variant_ = std::make_shared<const MediaPlaylist>(std::move(parsed).value());
            self->variantURL_ = url;
        }
        // The scope above has to end first: finishLoading locks mutex_ itself.
        self->finishLoading(nullptr);
    };
    // Held until the transfer number is stored. A quick master callback waits for it; otherwise
    // this assignment could overwrite the number of the variant's fetch with that of the finished
    // one.
    std::lock_guard lock(mutex_);
    transfer_ = detail::fetch(url_, [weak, onVariant, url = url_](detail::FetchResult r) {
        auto self = weak.lock();
        if (!self) return;
        if (r.error) return self->finishLoading(playlistError(r.error, url));
        // A media playlist given directly has no variants to choose from, so master_, bandwidth_,
        // resolution_ and the selection groups are not set.
        if (!isMasterPlaylist(r.body)) return onVariant(url, std::move(r));
        auto parsed = parseMasterPlaylist(r.body, url);
        if (!parsed) return self->finishLoading(playlistError(parsed.error(), url));
        auto master = std::make_shared<const MasterPlaylist>(std::move(parsed).value());
        // The first variant listed starts playback, as the format recommends.
        const VariantStream& variant = master->variants.front();
        std::lock_guard lock(self->mutex_);
        // The load may have been cancelled while the master playlist was being parsed; the variant
        // must not be fetched then.
        if (self->status_ != KeyValueStatus::Loading) return;
        self->master_ = master;
        self->bandwidth_ = variant.bandwidth;
        self->resolution_ = variant.resolution.value_or(Resolution{});
        self->audible_ = groupOf(*master, variant, RenditionType::Audio);
        self->legible_ = groupOf(*master, variant, RenditionType::Subtitles);
        std::string next = variant.uri;
        // Replaces the finished transfer, so that cancelLoading and the destructor reach the one
        // now running.
        self->transfer_ =
            detail::fetch(next, [onVariant, next](detail::FetchResult r) { onVariant(next, std::move(r)); });
    });
}

// Settles the load. A result that comes when the status is no longer Loading is ignored, and a
// playlist that parsed but has no segments becomes a NotPlayable failure.
void URLAsset::finishLoading(fnd::ErrorPtr error) {
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard lock(mutex_);
        if (status_ != KeyValueStatus::Loading) return;
        if (!error && (!variant_ || variant_->segments.empty()))
            error =
                fnd::Error::make(kMediaErrorDomain, MediaError::NotPlayable, "The stream has no segments.");
        status_ = error ? KeyValueStatus::Failed : KeyValueStatus::Loaded;
        error_ = std::move(error);
        transfer_ = 0;
        // Taken out under the lock, so each completion is queued once, by this method or by
        // cancelLoading.
        waiting.swap(waiting_);
    }
    for (auto& w : waiting)
        if (w) fnd::globalQueue().async(std::move(w));
}

// Always one video and one audio track once loaded, whatever the playlists list. The video track
// carries the resolution and bandwidth of the chosen variant.
std::vector<AssetTrack> URLAsset::tracks() const {
    std::lock_guard lock(mutex_);
    if (status_ != KeyValueStatus::Loaded) return {};
    std::vector<AssetTrack> out;
    out.push_back(AssetTrack{1, kMediaTypeVideo, resolution_, float(bandwidth_), {}, 0});
    out.push_back(AssetTrack{2, kMediaTypeAudio, Resolution{}, 0.0f, {}, 0});
    return out;
}

bool URLAsset::isPlayable() const {
    std::lock_guard lock(mutex_);
    return status_ == KeyValueStatus::Loaded && variant_ && !variant_->segments.empty();
}

Time URLAsset::duration() const {
    std::lock_guard lock(mutex_);
    if (status_ != KeyValueStatus::Loaded || !variant_) return Time::invalid();
    // Without its end marker a playlist may still grow, so the sum of its segments is not the
    // duration.
    if (!variant_->endList) return Time::indefiniteTime();
    return Time::withSeconds(variant_->totalDuration(), 1000);
}

// Does not look at the status: the groups are there as soon as the master playlist is parsed,
// before the variant arrives.
MediaSelectionGroupPtr URLAsset::mediaSelectionGroupForMediaCharacteristic(
    const std::string& characteristic) const {
    std::lock_guard lock(mutex_);
    if (characteristic == kMediaCharacteristicAudible) return audible_;
    if (characteristic == kMediaCharacteristicLegible) return legible_;
    return nullptr;
}

std::shared_ptr<const MasterPlaylist> URLAsset::masterPlaylist() const {
    std::lock_guard lock(mutex_);
    return master_;
}

// The playlist is const and shared, so a caller can go on reading it after the lock is released.
std::shared_ptr<const MediaPlaylist> URLAsset::variantPlaylist() const {
    std::lock_guard lock(mutex_);
    return variant_;
}

std::string URLAsset::variantURL() const {
    std::lock_guard lock(mutex_);
    return variantURL_;
}

// Comes from the master playlist's entry for the variant, not from measured transfers.
std::int64_t URLAsset::variantBandwidth() const {
    std::lock_guard lock(mutex_);
    return bandwidth_;
}

}  // namespace media
