#pragma once
// The picker of subtitles and an audio track, shown over the playing video. Made from the player's
// media-selection options during on-device playback, or from the item's subtitle and audio-track
// records while casting; the lists are sorted by name, subtitles with "None" first. A tap moves the
// choice; Done reports the subtitle code (empty for none) and the audio track's title.
//
//   auto picker = SubtitleAndAudioCollectionViewController::makeWithVLMediaSubtitles(subs, tracks, "sv", "");
//   picker->setSubtitleAudioDelegate(player);
//   present(ui::NavigationController::create(picker));
//
// Two layouts, decided afresh in every callback from the status-bar orientation: with the device held
// in landscape and an audio list, one section holds a two-column grid (subtitles left, audio right,
// row by row); otherwise the lists are stacked as sections "SUBTITLES" and "AUDIO". Rows are drawn by
// SubtitleAndAudioCollectionViewCell, headers by MultiSectionedHeader. The screen never dismisses
// itself: Done reports, the delegate applies and dismisses.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/ViewController.h"

namespace media {
class MediaSelectionOption;
}
class Theme;
class VLMediaAudioTrack;
class VLMediaSubtitle;
class SubtitleAndAudioCollectionViewController;
class SubtitleAndAudioCollectionViewCell;
class MultiSectionedHeader;

class SubtitleAndAudioCollectionViewControllerDelegate {
  public:
    virtual ~SubtitleAndAudioCollectionViewControllerDelegate() = default;
    virtual void subtitleAndAudioViewControllerDidSelect(SubtitleAndAudioCollectionViewController& picker,
                                                         const std::string& subtitle,
                                                         const std::string& audioTrack) = 0;
};

class SubtitleAndAudioCollectionViewController : public ui::ViewController,
                                                 public ui::CollectionViewDataSource,
                                                 public ui::CollectionViewDelegateFlowLayout {
  public:
    static constexpr const char* kNibName = "SubtitleAndAudioCollectionViewController";
    static constexpr const char* kCellIdentifier = "SubtitleAndAudioCollectionViewCell";
    static constexpr const char* kHeaderIdentifier = "MultiSectionedHeader";
    std::string className() const override { return "SubtitleAndAudioCollectionViewController"; }
    // The screen's nib and its cell's (the factories register them when missing).
    static void registerNibs();

    // One row of either list; a value the source does not give is empty.
    struct MediaItem {
        bool isChromecastEnabled = false;
        std::string languageCode;  // identifies a subtitle
        std::string displayName;   // the row's text and the sort key
        std::string title;         // identifies an audio track
        bool operator==(const MediaItem&) const = default;
    };
    using Subtitle = MediaItem;
    using AudioTrack = MediaItem;
    enum SubtitleAndAudioSections : int { SubtitleSection = 0, AudioTrackSection = 1, MaxSections = 2 };

    using MediaOptions = std::vector<std::shared_ptr<const media::MediaSelectionOption>>;
    static std::shared_ptr<SubtitleAndAudioCollectionViewController> makeWithSubtitleAVMediaOptions(
        const MediaOptions& subtitles, const MediaOptions& audioTracks, const std::string& selectedSubtitle,
        const std::string& selectedAudioTrack);
    static std::shared_ptr<SubtitleAndAudioCollectionViewController> makeWithVLMediaSubtitles(
        const std::vector<std::shared_ptr<VLMediaSubtitle>>& subtitles,
        const std::vector<std::shared_ptr<VLMediaAudioTrack>>& audioTracks,
        const std::string& selectedSubtitle, const std::string& selectedAudioTrack);

    // The builders of the lists.
    static std::vector<Subtitle> makeSubtitlesFromMediaOptions(const MediaOptions& options);
    static std::vector<AudioTrack> makeAudioTracksFromMediaOptions(const MediaOptions& options);
    static std::vector<Subtitle> makeSubtitlesFromMediaSubtitles(
        const std::vector<std::shared_ptr<VLMediaSubtitle>>& records);
    static std::vector<AudioTrack> makeAudioTracksFromMediaAudioTracks(
        const std::vector<std::shared_ptr<VLMediaAudioTrack>>& records);
    // The language's own name for a code with or without a tenant suffix ("sv_vtlm" -> "Svenska").
    static std::string displayNameForLanguageCode(const std::string& code);

    const std::shared_ptr<Theme>& theme() const { return theme_; }
    const std::vector<Subtitle>& availableSubtitles() const { return availableSubtitles_; }
    const std::vector<AudioTrack>& availableAudioTracks() const { return availableAudioTracks_; }
    const std::string& selectedSubtitle() const { return selectedSubtitle_; }
    const std::string& selectedAudioTrack() const { return selectedAudioTrack_; }
    std::shared_ptr<SubtitleAndAudioCollectionViewControllerDelegate> subtitleAudioDelegate() const {
        return subtitleAudioDelegate_.lock();
    }
    void setSubtitleAudioDelegate(
        const std::shared_ptr<SubtitleAndAudioCollectionViewControllerDelegate>& d) {
        subtitleAudioDelegate_ = d;
    }

    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    void setCollectionView(std::shared_ptr<ui::CollectionView> view) { collectionView_ = std::move(view); }
    const std::shared_ptr<SubtitleAndAudioCollectionViewCell>& sizingCell() const { return sizingCell_; }
    const std::shared_ptr<MultiSectionedHeader>& sizingHeader() const { return sizingHeader_; }

    // Whether the entry at `index` of the list `section` carries the check mark.
    bool isMarked(int section, std::size_t index) const;
    // A tap on the entry at `index` of the list `section`.
    void select(int section, std::size_t index);
    // Reports the choice to the delegate; without one nothing happens.
    void doneButtonPressed();

    // The two layouts: side by side when the device is held in landscape and there is an audio list.
    bool isSideBySide() const;
    // The entry shown at an index path and the list it belongs to (SubtitleSection or
    // AudioTrackSection), or nothing for a blank grid cell.
    struct Shown {
        const MediaItem* item = nullptr;
        int position = MaxSections;
    };
    Shown mediaItemAtIndexPath(const ui::IndexPath& indexPath) const;
    void configureHeaderView(MultiSectionedHeader& header, const ui::IndexPath& indexPath) const;

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void viewDidLoad() override;
    void setup();
    void viewWillTransitionToSize(
        gfx::Size size, const std::shared_ptr<ui::ViewControllerTransitionCoordinator>& coordinator) override;

    // Collection view.
    std::size_t numberOfSectionsInCollectionView(ui::CollectionView& collectionView) override;
    std::size_t numberOfItemsInSection(ui::CollectionView& collectionView, std::size_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElementOfKind(
        ui::CollectionView& collectionView, const std::string& kind, const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                  const ui::IndexPath& indexPath) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                    ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& indexPath) override;
    std::optional<gfx::Size> referenceSizeForHeaderInSection(ui::CollectionView& collectionView,
                                                             ui::CollectionViewLayout& layout,
                                                             std::size_t section) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                              ui::CollectionViewLayout& layout,
                                                              std::size_t section) override;

  private:
    void applyInitialChoice(std::vector<Subtitle> subtitles, std::vector<AudioTrack> audioTracks,
                            const std::string& subtitle, const std::string& audioTrack);
    const MediaItem* entry(int section, std::size_t index) const;

    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<Theme> theme_;
    std::vector<Subtitle> availableSubtitles_;
    std::vector<AudioTrack> availableAudioTracks_;
    std::string selectedSubtitle_;
    std::string selectedAudioTrack_;
    std::shared_ptr<SubtitleAndAudioCollectionViewCell> sizingCell_;
    std::shared_ptr<MultiSectionedHeader> sizingHeader_;
    std::weak_ptr<SubtitleAndAudioCollectionViewControllerDelegate> subtitleAudioDelegate_;
};
