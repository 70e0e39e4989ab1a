/*
 * Turns an item's subtitle and audio tracks into two sorted lists, shows them in a collection view
 * and keeps the choice as two strings until Done hands them to the delegate. A factory registers
 * the nibs, creates the controller and stores lists and choice; viewDidLoad then styles the bar
 * and registers cells and headers. The cell and tap callbacks both find their entry through
 * mediaItemAtIndexPath, whose answer depends on the current orientation, so a change of
 * orientation needs a reload. A tap changes only the stored strings, and the check marks are
 * worked out from them again.
 */
#include "MoviePlayer/SubtitleAndAudioCollectionViewController.h"

#include <algorithm>

#include "Model/VLMediaAudioTrack.h"
#include "Model/VLMediaSubtitle.h"
#include "MoviePlayer/AVMediaSelectionOption+VLHelper.h"
#include "MoviePlayer/MultiSectionedHeader.h"
#include "MoviePlayer/SubtitleAndAudioCollectionViewCell.h"
#include "Theme/AdultModeTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Bundle.h"
#include "foundation/Device.h"
#include "foundation/Locale.h"
#include "foundation/Strings.h"
#include "media/MediaSelection.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/Transitioning.h"

namespace {

using Picker = SubtitleAndAudioCollectionViewController;

// By Unicode value, case-sensitive: the bytes of UTF-8 sort in that order.
std::vector<Picker::MediaItem> sortedByName(std::vector<Picker::MediaItem> items) {
    // Stable, so tracks with equal names, say two called "English", keep the order the source gave
    // them.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.displayName < b.displayName; });
    return items;
}

// Runs after the sort, which would otherwise place "None" among the languages. Its languageCode
// stays empty: that is the value isMarked compares with an empty selectedSubtitle_, and the one
// Done reports for no subtitles. An empty list gets the entry too.
std::vector<Picker::Subtitle> withNoneFirst(std::vector<Picker::Subtitle> subtitles) {
    Picker::Subtitle none;
    none.displayName = localized("None");
    subtitles.insert(subtitles.begin(), none);
    return subtitles;
}

// Null options are dropped. The flag is false for every entry, so with an empty audio choice
// isMarked checks no track here unless a title is itself empty.
std::vector<Picker::MediaItem> fromOptions(const Picker::MediaOptions& options) {
    std::vector<Picker::MediaItem> items;
    for (const auto& option : options) {
        if (!option) continue;
        // Filled by position: flag, language code, display name, title. Reordering the fields of
        // MediaItem would swap the strings without a compile error.
        items.push_back({false, VLHelper::vtlm_languageCode(*option),
                         VLHelper::vtlm_localizedDisplayName(*option), VLHelper::title(*option)});
    }
    return sortedByName(std::move(items));
}

// The text to remove must not be empty, since an empty string is found at every position and the
// loop would not end. After an erase the search goes on from the same position: "sv_vtlm" matches
// at 2, becomes "sv", and the next search from 2 finds nothing.
std::string replacingAll(std::string text, std::string_view what) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
    return text;
}

// The opaque backing of the lists, once its kind is registered: one decoration under the whole content
// (the header strips, the rows and the gaps between them), so it ends with the last row and the picture
// beneath the picker still shows below it.
constexpr const char* kBackingKind = "SubtitleAndAudioBacking";

// Until setup registers the backing's kind, this acts as a plain flow layout.
class BackedFlowLayout : public ui::CollectionViewFlowLayout {
  public:
    ui::LayoutAttributesList layoutAttributesForElementsInRect(const gfx::Rect& rect) override {
        auto result = CollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
        // One fixed index path, because a single backing serves all sections. It is added only
        // where it meets the requested rectangle.
        if (auto backing = layoutAttributesForDecorationViewOfKind(kBackingKind, ui::IndexPath{0, 0});
            backing && ui::showsIn(backing->frame(), rect))
            result.push_back(std::move(backing));
        return result;
    }
    ui::LayoutAttributesPtr layoutAttributesForDecorationViewOfKind(const std::string& kind,
                                                                    const ui::IndexPath& indexPath) override {
        if (kind != kBackingKind || !hasDecorationViewOfKind(kind)) return nullptr;
        const gfx::Size content = collectionViewContentSize();
        // Without content there is nothing to back.
        if (content.width <= 0 || content.height <= 0) return nullptr;
        auto backing = ui::LayoutAttributes::forDecorationViewOfKind(kind, indexPath);
        // Starts at the content's origin, not the visible area's, so the backing scrolls along
        // with the rows.
        backing->setFrame({0, 0, content.width, content.height});
        backing->setZIndex(-1);  // under the rows and the headers
        return backing;
    }
};

}  // namespace

// The lists and the choice are stored before the picker is returned, so they are in place when the
// caller presents it.
std::shared_ptr<Picker> Picker::makeWithSubtitleAVMediaOptions(const MediaOptions& subtitles,
                                                               const MediaOptions& audioTracks,
                                                               const std::string& selectedSubtitle,
                                                               const std::string& selectedAudioTrack) {
    registerNibs();
    auto picker = ui::ViewController::create<Picker>(std::string(kNibName));
    picker->applyInitialChoice(makeSubtitlesFromMediaOptions(subtitles),
                               makeAudioTracksFromMediaOptions(audioTracks), selectedSubtitle,
                               selectedAudioTrack);
    return picker;
}

// Differs from the other factory in the audio flag: records carry their enabled state, so an empty
// audio choice checks the enabled track.
std::shared_ptr<Picker> Picker::makeWithVLMediaSubtitles(
    const std::vector<std::shared_ptr<VLMediaSubtitle>>& subtitles,
    const std::vector<std::shared_ptr<VLMediaAudioTrack>>& audioTracks, const std::string& selectedSubtitle,
    const std::string& selectedAudioTrack) {
    registerNibs();
    auto picker = ui::ViewController::create<Picker>(std::string(kNibName));
    picker->applyInitialChoice(makeSubtitlesFromMediaSubtitles(subtitles),
                               makeAudioTracksFromMediaAudioTracks(audioTracks), selectedSubtitle,
                               selectedAudioTrack);
    return picker;
}

std::vector<Picker::Subtitle> Picker::makeSubtitlesFromMediaOptions(const MediaOptions& options) {
    return withNoneFirst(fromOptions(options));
}

std::vector<Picker::AudioTrack> Picker::makeAudioTracksFromMediaOptions(const MediaOptions& options) {
    return fromOptions(options);
}

// Sorted by the name shown, not by the code. The code itself is kept whole, suffix included:
// "sv_vtlm" is shown as "Svenska" but compared and reported as "sv_vtlm".
std::vector<Picker::Subtitle> Picker::makeSubtitlesFromMediaSubtitles(
    const std::vector<std::shared_ptr<VLMediaSubtitle>>& records) {
    std::vector<Subtitle> items;
    for (const auto& record : records) {
        if (!record) continue;
        const std::string lang = record->lang();
        items.push_back({false, lang, displayNameForLanguageCode(lang), lang});
    }
    return withNoneFirst(sortedByName(std::move(items)));
}

// The name is both the row's text and the track's identity, so two tracks with the same name are
// checked together.
std::vector<Picker::AudioTrack> Picker::makeAudioTracksFromMediaAudioTracks(
    const std::vector<std::shared_ptr<VLMediaAudioTrack>>& records) {
    std::vector<AudioTrack> items;
    for (const auto& record : records) {
        if (!record) continue;
        items.push_back({record->enabled(), record->lang(), record->name(), record->name()});
    }
    return sortedByName(std::move(items));
}

std::string Picker::displayNameForLanguageCode(const std::string& code) {
    // Both suffixes are erased wherever they occur, not only at the end. The bare code then serves
    // for the lookup and as the locale whose rules capitalize the name; a code without a known
    // name is shown as it is.
    const std::string bare = replacingAll(replacingAll(code, "_vtlm"), "_vantorsolara");
    if (auto name = fnd::Locale::displayNameForLanguage(bare)) return fnd::Locale::capitalized(*name, bare);
    return bare;
}

// With no tracks at all the passed audio title is kept and reported back unchanged. The passed
// subtitle is not looked up in the list: an unknown code leaves every row unchecked and is still
// what Done reports until a row is tapped.
void Picker::applyInitialChoice(std::vector<Subtitle> subtitles, std::vector<AudioTrack> audioTracks,
                                const std::string& subtitle, const std::string& audioTrack) {
    availableSubtitles_ = std::move(subtitles);
    availableAudioTracks_ = std::move(audioTracks);
    // One track is no choice: it is reported as it is.
    if (availableAudioTracks_.size() == 1) {
        // Copied before the clear, which destroys the entry it is read from. The passed audio
        // title is ignored here. The emptied list also removes the audio section and rules out the
        // two-column grid.
        selectedAudioTrack_ = availableAudioTracks_.front().title;
        availableAudioTracks_.clear();
    } else {
        selectedAudioTrack_ = audioTrack;
    }
    selectedSubtitle_ = subtitle;
}

// Null for an unknown section or an index past the end, which is how the shorter column of the
// grid gets its blank cells. The pointer leads into the stored vector and is good only until that
// list changes.
const Picker::MediaItem* Picker::entry(int section, std::size_t index) const {
    const auto* list = section == SubtitleSection     ? &availableSubtitles_
                       : section == AudioTrackSection ? &availableAudioTracks_
                                                      : nullptr;
    return list && index < list->size() ? &(*list)[index] : nullptr;
}

bool Picker::isMarked(int section, std::size_t index) const {
    const MediaItem* item = entry(section, index);
    if (!item) return false;
    // Audio goes by title. The enabled flag counts only while no title is chosen: with "" the
    // enabled track is checked, and after a tap on another track only that title matches.
    if (section == AudioTrackSection)
        return item->title == selectedAudioTrack_ ||
               (item->isChromecastEnabled && selectedAudioTrack_.empty());
    return item->languageCode == selectedSubtitle_;
}

// Makes the same change as a tap on a row but does not reload the list. An index without an entry
// leaves the choice as it was.
void Picker::select(int section, std::size_t index) {
    const MediaItem* item = entry(section, index);
    if (!item) return;
    if (section == SubtitleSection)
        selectedSubtitle_ = item->languageCode;
    else
        selectedAudioTrack_ = item->title;
}

void Picker::doneButtonPressed() {
    // Holds the picker for the length of the call: the delegate may dismiss it, and the arguments
    // refer to the picker and its own strings.
    auto self = fnd::sharedSelf(this);
    if (auto delegate = subtitleAudioDelegate())
        delegate->subtitleAndAudioViewControllerDidSelect(*self, selectedSubtitle_, selectedAudioTrack_);
}

// MARK: The screen

void Picker::registerNibs() {
    // Each nib is registered only when missing, so every factory call can come through here.
    if (!ui::Nib::exists(SubtitleAndAudioCollectionViewCell::kNibName))
        SubtitleAndAudioCollectionViewCell::registerNib();
    if (ui::Nib::exists(kNibName)) return;
    // The lists fill the screen's view; the collection view's data source and delegate are the owner.
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>& owner) {
        auto root = ui::View::createFromNib<ui::View>();
        // Only a starting size; the flexible masks let the view and the list stretch with the
        // screen.
        root->setFrame({0, 0, 320, 568});
        root->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
        root->setBackgroundColor(gfx::Color::clear());
        auto layout = ui::CollectionViewFlowLayout::create<BackedFlowLayout>();
        auto list = ui::CollectionView::create(root->bounds(), layout);
        list->setAccessibilityIdentifier("subtitleAndAudioCollectionView");
        list->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth | ui::AutoresizingMask::FlexibleHeight);
        list->setBackgroundColor(gfx::Color::clear());
        root->addSubview(list);
        // The list is wired up only when the owner is a picker; another owner still gets the view,
        // without data.
        if (auto screen = std::dynamic_pointer_cast<Picker>(owner)) {
            screen->setCollectionView(list);
            list->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(screen));
            list->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(screen));
        }
        root->awakeFromNib();
        return root;
    });
}

void Picker::initWithNibName(std::optional<std::string> nibName, const std::shared_ptr<fnd::Bundle>& bundle) {
    // Needed before anything is drawn: setup, the cells and the headers use theme_ without a null
    // check.
    theme_ = AdultModeTheme::singleton();
    ui::ViewController::initWithNibName(std::move(nibName), bundle);
}

void Picker::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setup();
}

void Picker::setup() {
    // Title and Done exist only inside a navigation controller with a bar; the list below is set
    // up either way.
    if (auto navigation = navigationController(); navigation && navigation->navigationBar()) {
        setTitle(localized("Subtitles and Audio"));
        theme_->applyToNavigationBar(*navigation->navigationBar(), ThemeNavigationBarType::Default);
        // The bar lies over the player's own toolbar, not over content scrolling under it: a
        // translucent one would let the player's Done and CC through beside its own title and Done.
        navigation->navigationBar()->setTranslucent(false);
        // The button ends up on this picker's own navigation item, so a strong capture would let
        // the picker keep itself alive.
        std::weak_ptr<Picker> weak = fnd::sharedSelf(this);
        auto done = ui::BarButtonItem::createWithTitle(localized("Done"), ui::BarButtonItemStyle::Plain,
                                                       [weak](const std::shared_ptr<ui::BarButtonItem>&) {
                                                           if (auto self = weak.lock())
                                                               self->doneButtonPressed();
                                                       });
        navigationItem()->setRightBarButtonItem(done);
        // Keeps the list from reaching under the bar, where its first header would be covered.
        setEdgesForExtendedLayout(ui::RectEdge::None);
    }
    if (!collectionView_) return;
    if (auto flow = std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(
            collectionView_->collectionViewLayout())) {
        // sizeForItemAtIndexPath subtracts this spacing from each column's width, so a change here
        // also changes the grid's cells.
        flow->setMinimumLineSpacing(1.0);
        flow->setMinimumInteritemSpacing(1.0);
        // The list lies over the moving picture: an opaque backing, a shade apart from the rows', fills
        // the headers' strips (clear themselves) and makes the 1-point gaps dividers, not slits onto
        // it. Only as far as the rows go: below them the dimmed picture shows, as around the picker.
        flow->registerClassForDecorationViewOfKind(
            [colour = theme_->colorForAssestBackground()] {
                // The colour was copied at registration, so making a backing needs neither the
                // picker nor its theme.
                auto backing = ui::View::create<ui::CollectionReusableView>();
                backing->setBackgroundColor(colour);
                backing->setUserInteractionEnabled(false);  // taps fall to the list, as on a gap before
                return backing;
            },
            kBackingKind);
    }
    // The identifiers must match those used when cells and headers are dequeued.
    collectionView_->registerClassForSupplementaryViewOfKind<MultiSectionedHeader>(
        ui::kCollectionElementKindSectionHeader, kHeaderIdentifier);
    collectionView_->registerNib(SubtitleAndAudioCollectionViewCell::kNibName, kCellIdentifier);
}

// Goes by the status bar, not the view's size. A single audio track was cleared away at the start,
// so it counts as no audio list.
bool Picker::isSideBySide() const {
    return fnd::isLandscape(fnd::Device::current().statusBarOrientation()) && !availableAudioTracks_.empty();
}

// In the grid, even items are subtitles and odd ones audio. With 3 subtitles and 2 tracks, item 4
// is row 2, position 0, the third subtitle; item 5 is row 2, position 1, past the last track, so
// its item is null. When stacked, the section itself is the position.
Picker::Shown Picker::mediaItemAtIndexPath(const ui::IndexPath& indexPath) const {
    std::size_t row = indexPath.item();
    int position = int(indexPath.section);
    if (isSideBySide()) {
        row = indexPath.item() / 2;
        position = int(indexPath.item() % 2);
    }
    return {entry(position, row), position};
}

std::size_t Picker::numberOfSectionsInCollectionView(ui::CollectionView&) {
    // The grid puts both lists into one section; stacked, the audio section exists only when it
    // has entries.
    return !isSideBySide() && !availableAudioTracks_.empty() ? 2 : 1;
}

std::size_t Picker::numberOfItemsInSection(ui::CollectionView&, std::size_t section) {
    if (section > MaxSections) return 0;
    // The longer list sets the number of rows: 4 subtitles and 2 tracks give 8 cells, of which
    // items 5 and 7 are blank.
    if (isSideBySide()) return 2 * std::max(availableSubtitles_.size(), availableAudioTracks_.size());
    if (section == SubtitleSection) return availableSubtitles_.size();
    if (section == AudioTrackSection) return availableAudioTracks_.size();
    return 0;
}

std::shared_ptr<ui::CollectionViewCell> Picker::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                       const ui::IndexPath& indexPath) {
    auto cell =
        collectionView.dequeueReusableCell<SubtitleAndAudioCollectionViewCell>(kCellIdentifier, indexPath);
    if (!cell) return cell;
    cell->apply(*theme_);
    const Shown shown = mediaItemAtIndexPath(indexPath);
    // Blank cells get the theme but no configure, so a reused cell has to clear its old text and
    // mark itself.
    if (!shown.item) return cell;  // a blank grid cell
    // Shown does not carry the row, so it is worked out again and must follow the mapping in
    // mediaItemAtIndexPath.
    const std::size_t row = isSideBySide() ? indexPath.item() / 2 : indexPath.item();
    cell->configure(shown.item->displayName, isMarked(shown.position, row));
    return cell;
}

std::shared_ptr<ui::CollectionReusableView> Picker::viewForSupplementaryElementOfKind(
    ui::CollectionView& collectionView, const std::string&, const ui::IndexPath& indexPath) {
    auto header =
        std::dynamic_pointer_cast<MultiSectionedHeader>(collectionView.dequeueReusableSupplementaryViewOfKind(
            ui::kCollectionElementKindSectionHeader, kHeaderIdentifier, indexPath));
    if (header) configureHeaderView(*header, indexPath);
    return header;
}

// Serves both the headers on screen and the one used for measuring, so the measured height belongs
// to the same titles.
void Picker::configureHeaderView(MultiSectionedHeader& header, const ui::IndexPath& indexPath) const {
    const std::string subtitles = fnd::Locale::uppercased(localized("SUBTITLES"));
    const std::string audio = fnd::Locale::uppercased(localized("AUDIO"));
    std::vector<std::string> titles;
    if (isSideBySide())
        titles = {subtitles, audio};
    else if (indexPath.section == SubtitleSection)
        titles = {subtitles};
    else if (indexPath.section == AudioTrackSection)
        titles = {audio};
    else
        titles = {std::string()};
    header.configure(titles);
    header.apply(*theme_);
}

void Picker::didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
    const Shown shown = mediaItemAtIndexPath(indexPath);
    // A tap on a blank grid cell changes nothing.
    if (!shown.item) return;
    if (shown.position == SubtitleSection)
        selectedSubtitle_ = shown.item->languageCode;
    else
        selectedAudioTrack_ = shown.item->title;
    // Reloads everything because the row that was checked before must lose its mark as well.
    collectionView.reloadData();
}

std::optional<gfx::Size> Picker::sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                        ui::CollectionViewLayout& layout,
                                                        const ui::IndexPath&) {
    // Made once and kept for measuring only. It is not given the row's text here, so the height
    // does not depend on the entry.
    if (!sizingCell_)
        sizingCell_ = std::dynamic_pointer_cast<SubtitleAndAudioCollectionViewCell>(
            ui::Nib::instantiate(SubtitleAndAudioCollectionViewCell::kNibName, nullptr));
    if (!sizingCell_) return gfx::Size{0, 0};
    double width = collectionView.frame().size.width;
    if (isSideBySide())
        if (auto* flow = dynamic_cast<ui::CollectionViewFlowLayout*>(&layout)) {
            const auto insets = collectionView.contentInset();
            // Leaves room for two cells and the gap: a width of 640 without insets gives 320 - 1 =
            // 319, and 2 x 319 + 1 = 639 fits. Were a pair to wrap, the even and odd items would
            // no longer form columns.
            width = width / 2 - flow->minimumLineSpacing() - insets.left - insets.right;
        }
    const double height =
        sizingCell_->contentView()->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize).height;
    return gfx::Size{width, height};
}

std::optional<gfx::Size> Picker::referenceSizeForHeaderInSection(ui::CollectionView& collectionView,
                                                                 ui::CollectionViewLayout&,
                                                                 std::size_t section) {
    if (!sizingHeader_) sizingHeader_ = ui::View::create<MultiSectionedHeader>(gfx::Rect{});
    // Set anew on each call, since the one measuring header serves every section and both layouts.
    configureHeaderView(*sizingHeader_, ui::IndexPath{section, 0});
    const double frameWidth = collectionView.frame().size.width;
    const bool pad = isPad();
    const double height = sizingHeader_->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize).height;
    return gfx::Size{pad ? frameWidth / 2 : frameWidth, height};
}

std::optional<double> Picker::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                  ui::CollectionViewLayout&, std::size_t) {
    // The same value setup gives the layout, so the dividers stay 1 point whichever of the two is
    // consulted.
    return 1.0;
}

void Picker::viewWillTransitionToSize(
    gfx::Size size, const std::shared_ptr<ui::ViewControllerTransitionCoordinator>& coordinator) {
    ui::ViewController::viewWillTransitionToSize(size, coordinator);
    if (!coordinator) return;
    // Held weakly, as the picker may be gone before the transition ends.
    std::weak_ptr<Picker> weak = fnd::sharedSelf(this);
    coordinator->animateAlongsideTransition(
        [weak](const ui::ViewControllerTransitionCoordinatorContext&) {
            // A rotation can switch between grid and stacked lists, which changes the section
            // count, the item count and the meaning of each index path, so all of it is asked for
            // again.
            if (auto self = weak.lock(); self && self->collectionView_) self->collectionView_->reloadData();
        },
        [weak](const ui::ViewControllerTransitionCoordinatorContext&) {
            if (auto self = weak.lock())
                if (auto navigation = self->navigationController(); navigation && navigation->navigationBar())
                    navigation->navigationBar()->setNeedsLayout();
            // Outside the check on the picker, so the status bar comes back even if the picker no
            // longer exists.
            ui::Application::shared().setStatusBarHidden(false, ui::StatusBarAnimation::Slide);
        });
}
