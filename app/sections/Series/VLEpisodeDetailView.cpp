/*
 * Lays out and fills a detail panel for one media item. A factory registered under the nib name
 * creates the labels, the button, the badge holder and two columns, keeps the constraints that
 * change later in fields, and ends with awakeFromNib, which writes the captions.
 * configureWithAssetItem then sets texts and hidden flags section by section and finishes with
 * updateForOrientation, which restacks the rows from those flags. Theming works on the current
 * badge and the stored series name, so it has to run after configuring.
 */
#include "Series/VLEpisodeDetailView.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "API/VLDiscriminator.h"
#include "Model/ProfileManager.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaContent.h"
#include "Model/VLMediaCredit.h"
#include "Model/VLMediaGroup.h"
#include "Model/VLMediaRating.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLLabel.h"
#include "foundation/Numbers.h"
#include "foundation/Strings.h"
#include "graphics/AttributedString.h"
#include "shared/VLRatingView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"

namespace {

using ui::LayoutAttribute;
using ui::LayoutConstraint;
using ui::LayoutRelation;

constexpr double kRowGapAfterCaption = 2;
constexpr double kRowGap = 20;
constexpr double kStackBottom = 5;
constexpr double kLandscapeRightColumnWidth = 150;
constexpr double kLandscapeColumnGap = 15;

bool isEmptyText(const std::string& text) {
    return text.empty();
}

// Builds a.attributeA = b.attributeB + constant (or >=), which does nothing until a caller adds it
// to a view. For trailing and bottom edges callers pass the outer view first, so an inset stays
// positive: panel trailing = label trailing + 15.
ui::LayoutConstraintPtr inactivePin(const std::shared_ptr<ui::View>& a, LayoutAttribute attributeA,
                                    const std::shared_ptr<ui::View>& b, LayoutAttribute attributeB,
                                    double constant = 0, LayoutRelation relation = LayoutRelation::Equal) {
    return LayoutConstraint::constraintWithItem(a, attributeA, relation, b, attributeB, 1, constant);
}

// Changes the passed constraint itself and returns it, so the call can wrap a new constraint and
// lower its priority before it is added to a view.
ui::LayoutConstraintPtr lowPriority(ui::LayoutConstraintPtr constraint) {
    constraint->setPriority(ui::LayoutPriorities::defaultLow);
    return constraint;
}

// A row container that collapses when nothing is stacked in it.
std::shared_ptr<ui::View> makeColumn() {
    auto column = ui::View::createFromNib<ui::View>();
    column->setTranslatesAutoresizingMaskIntoConstraints(false);
    column->setBackgroundColor(gfx::Color::clear());
    // This zero height gives way to stronger constraints: rows pinned from top to bottom by
    // updateConstraintsForViews stretch the column, while a column without such rows falls back to
    // 0.
    column->addConstraint(lowPriority(
        LayoutConstraint::constraintWithItem(column, LayoutAttribute::Height, LayoutRelation::Equal, nullptr,
                                             LayoutAttribute::NotAnAttribute, 1, 0)));
    return column;
}

std::shared_ptr<VLLabel> makeLabel(const std::string& identifier, double fontSize, const char* face) {
    auto label = ui::View::createFromNib<VLLabel>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    // 0 means no line limit, so long descriptions and cast lists wrap and grow in height.
    label->setNumberOfLines(0);
    label->setFont(gfx::Font::named(face, fontSize));
    label->setAccessibilityIdentifier(identifier);
    return label;
}

// "m:ss"-style duration of whole seconds: "%ld:" hours when there are any, then "%02ld:%02ld".
std::string durationText(std::int64_t seconds) {
    // Takes the larger units away first: 3725 gives 1 hour, (3725 - 3600) / 60 = 2 minutes and
    // 3725 - 3600 - 120 = 5 seconds, printed as "1:02:05". Expects 0 or more, which
    // configureDuration ensures.
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = (seconds - hours * 3600) / 60;
    const std::int64_t rest = seconds - hours * 3600 - minutes * 60;
    char buffer[64];
    std::string out;
    // 3599 stays "59:59" and 3600 becomes "1:00:00". The hours are copied into out at once because
    // the next snprintf overwrites the buffer.
    if (seconds > 3599) {
        std::snprintf(buffer, sizeof buffer, "%lld:", static_cast<long long>(hours));
        out += buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", static_cast<long long>(minutes),
                  static_cast<long long>(rest));
    return out + buffer;
}

}  // namespace

// The nib: the detail line, title and description across the panel, then the watch-list button and
// the two row columns side by side (the right one 0 wide until a tablet turns to landscape).
void VLEpisodeDetailView::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto panel = ui::View::createFromNib<VLEpisodeDetailView>();
        panel->setTag(kTag);
        panel->setAccessibilityIdentifier("episodeDetailView");
        const bool pad = isPad();
        const double margin = pad ? 10 : 15;
        const double captionSize = pad ? 16 : 14;
        const double valueSize = pad ? 18 : 14;
        panel->setFrame({0, 0, pad ? 725.0 : 375.0, 400});

        auto& p = *panel;
        p.seriesNameLabel_ = makeLabel("seriesNameLabel", pad ? 16 : 12, "HelveticaNeue-Light");
        p.titleLabel_ = makeLabel("titleLabel", pad ? 40 : 24, "HelveticaNeue-Medium");
        p.descriptionLabel_ = makeLabel("descriptionLabel", valueSize, "HelveticaNeue-Light");
        // Besides making the label, this lists it in labelLabels_, which isCaption uses to choose
        // the gap below a row and apply uses for the caption style. A caption made with plain
        // makeLabel would get the wide gap and no caption theming.
        auto caption = [&](const char* identifier) {
            auto label = makeLabel(identifier, captionSize, "HelveticaNeue-Bold");
            p.labelLabels_.push_back(label);
            return label;
        };
        // Collected in valueLabels_ so that apply can style the values alike; the title,
        // description and detail line are made outside this helper and are themed one by one.
        auto value = [&](const char* identifier) {
            auto label = makeLabel(identifier, valueSize, "HelveticaNeue-Light");
            p.valueLabels_.push_back(label);
            return label;
        };
        p.ratingLabel_ = caption("ratingLabel");
        p.durationLabel_ = caption("durationLabel");
        p.genreLabel_ = caption("genreLabel");
        p.castLabel_ = caption("castLabel");
        p.directorLabel_ = caption("directorLabel");
        p.creatorLabel_ = caption("creatorLabel");
        p.yearLabel_ = caption("yearLabel");
        p.duration_ = value("duration");
        p.genre_ = value("genre");
        p.cast_ = value("cast");
        p.director_ = value("director");
        p.creator_ = value("creator");
        p.year_ = value("year");

        p.ratingsContainerView_ = ui::View::createFromNib<ui::View>();
        p.ratingsContainerView_->setTranslatesAutoresizingMaskIntoConstraints(false);
        p.ratingsContainerView_->setAccessibilityIdentifier("ratingsContainerView");
        // The stacking code takes only labels with text or views listed here. This container is a
        // plain view, so without the entry the rating would get no place in its column.
        p.ignoredViews_.push_back(p.ratingsContainerView_);
        // Needs ratingsContainerView_ to be set already; otherwise the badge would be created
        // without a parent.
        p.replaceRatingBadge();

        auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        button->setTranslatesAutoresizingMaskIntoConstraints(false);
        button->setAccessibilityIdentifier("addToWatchlist");
        button->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Left);
        // The title sits 10 right of the icon; the content inset makes room for it.
        button->setTitleEdgeInsets({0, 10, 0, -10});
        button->setContentEdgeInsets({0, 0, 0, 10});
        button->titleLabel()->setFont(gfx::Font::named("HelveticaNeue-Medium", pad ? 18 : 16));
        p.addToWatchlist_ = button;

        p.ratingCastContainerView_ = makeColumn();
        p.ratingCastContainerView_->setAccessibilityIdentifier("ratingCastContainerView");
        p.durationCreatorContainerView_ = makeColumn();
        p.durationCreatorContainerView_->setAccessibilityIdentifier("durationCreatorContainerView");

        // These views must be in the panel before the constraints below are added, since a
        // constraint between two views needs them in one hierarchy.
        for (const auto& view : std::vector<std::shared_ptr<ui::View>>{
                 p.seriesNameLabel_, p.titleLabel_, p.descriptionLabel_, p.addToWatchlist_,
                 p.ratingCastContainerView_, p.durationCreatorContainerView_})
            panel->addSubview(view);

        ui::LayoutConstraints constraints;
        // The casts give the braced list a single element type, which the loop needs.
        for (const auto& label : {std::static_pointer_cast<ui::View>(p.seriesNameLabel_),
                                  std::static_pointer_cast<ui::View>(p.titleLabel_),
                                  std::static_pointer_cast<ui::View>(p.descriptionLabel_)}) {
            constraints.push_back(
                inactivePin(label, LayoutAttribute::Leading, panel, LayoutAttribute::Leading, margin));
            constraints.push_back(
                inactivePin(panel, LayoutAttribute::Trailing, label, LayoutAttribute::Trailing, margin));
        }
        constraints.push_back(
            inactivePin(p.seriesNameLabel_, LayoutAttribute::Top, panel, LayoutAttribute::Top, 20));
        // Kept in a field because configureDetailLine changes the constant when there is no detail
        // line.
        p.titleTopMargin_ = inactivePin(p.titleLabel_, LayoutAttribute::Top, p.seriesNameLabel_,
                                        LayoutAttribute::Bottom, kTitleTopMargin);
        p.titleTopMargin_->setIdentifier("titleTopMargin");
        constraints.push_back(p.titleTopMargin_);
        constraints.push_back(inactivePin(p.descriptionLabel_, LayoutAttribute::Top, p.titleLabel_,
                                          LayoutAttribute::Bottom, 12));

        constraints.push_back(
            inactivePin(button, LayoutAttribute::Top, p.descriptionLabel_, LayoutAttribute::Bottom, 16));
        constraints.push_back(
            inactivePin(button, LayoutAttribute::Leading, panel, LayoutAttribute::Leading, margin));
        // The inequality lets the button be as narrow as its content while keeping it at least the
        // margin away from the panel's trailing edge.
        constraints.push_back(inactivePin(panel, LayoutAttribute::Trailing, button, LayoutAttribute::Trailing,
                                          margin, LayoutRelation::GreaterThanOrEqual));
        // Kept in a field for configureAddToWatchlistButton. The columns hang below the button, so
        // shrinking it from 44 to 3 moves them up by 41.
        p.addToWatchlistHeightConstraint_ = LayoutConstraint::constraintWithItem(
            button, LayoutAttribute::Height, LayoutRelation::Equal, nullptr, LayoutAttribute::NotAnAttribute,
            1, kAddToWatchlistHeight);
        p.addToWatchlistHeightConstraint_->setIdentifier("addToWatchlistHeightConstraint");
        button->addConstraint(p.addToWatchlistHeightConstraint_);

        auto left = p.ratingCastContainerView_;
        auto right = p.durationCreatorContainerView_;
        constraints.push_back(inactivePin(left, LayoutAttribute::Top, button, LayoutAttribute::Bottom, 24));
        constraints.push_back(inactivePin(right, LayoutAttribute::Top, left, LayoutAttribute::Top));
        constraints.push_back(
            inactivePin(left, LayoutAttribute::Leading, panel, LayoutAttribute::Leading, margin));
        // Gap and width both start at 0, so the right column takes no room and the left one spans
        // the panel between its margins: 375 - 15 - 15 = 345 in the phone frame.
        // updateForOrientation changes the two constants together.
        p.durationCreatorContainerLeadingMargin_ =
            inactivePin(right, LayoutAttribute::Leading, left, LayoutAttribute::Trailing, 0);
        p.durationCreatorContainerLeadingMargin_->setIdentifier("durationCreatorContainerLeadingMargin");
        constraints.push_back(p.durationCreatorContainerLeadingMargin_);
        constraints.push_back(
            inactivePin(panel, LayoutAttribute::Trailing, right, LayoutAttribute::Trailing, margin));
        p.durationCreatorContainerViewWidth_ =
            LayoutConstraint::constraintWithItem(right, LayoutAttribute::Width, LayoutRelation::Equal,
                                                 nullptr, LayoutAttribute::NotAnAttribute, 1, 0);
        p.durationCreatorContainerViewWidth_->setIdentifier("durationCreatorContainerViewWidth");
        right->addConstraint(p.durationCreatorContainerViewWidth_);
        // The panel ends below the taller column; it is otherwise as short as its content.
        constraints.push_back(inactivePin(panel, LayoutAttribute::Bottom, left, LayoutAttribute::Bottom, 30,
                                          LayoutRelation::GreaterThanOrEqual));
        constraints.push_back(inactivePin(panel, LayoutAttribute::Bottom, right, LayoutAttribute::Bottom, 30,
                                          LayoutRelation::GreaterThanOrEqual));
        // A low-priority zero height pulls the panel's bottom up as far as the two inequalities
        // allow: with columns ending at 400 and 460, the panel ends at 490.
        constraints.push_back(lowPriority(
            LayoutConstraint::constraintWithItem(panel, LayoutAttribute::Height, LayoutRelation::Equal,
                                                 nullptr, LayoutAttribute::NotAnAttribute, 1, 0)));
        panel->addConstraints(constraints);

        // The rows start in the left column, in their full order.
        for (const auto& view : p.metadataViews()) left->addSubview(view);
        // Comes last because it runs setup, which writes into the caption labels made above.
        panel->awakeFromNib();
        return std::static_pointer_cast<ui::View>(panel);
    });
}

// Only the nib factory creates the labels, so for a panel made from a frame alone setup finds null
// captions and skips them.
void VLEpisodeDetailView::initWithFrame(const gfx::Rect& frame) {
    View::initWithFrame(frame);
    setup();
}

void VLEpisodeDetailView::awakeFromNib() {
    View::awakeFromNib();
    setup();
}

void VLEpisodeDetailView::replaceRatingBadge() {
    // Null on the first call, which comes from the nib factory. Later calls detach the old badge,
    // so a pointer taken from rating() before then no longer refers to the one on screen.
    if (rating_) rating_->removeFromSuperview();
    rating_ = ui::View::create<VLRatingView>();
    rating_->setTranslatesAutoresizingMaskIntoConstraints(false);
    rating_->setAccessibilityIdentifier("rating");
    auto container = ratingsContainerView_;
    if (!container) return;
    container->addSubview(rating_);
    // The top and bottom pins give the container the badge's height, while the trailing inequality
    // lets the badge stay narrower than the row.
    container->addConstraints({
        inactivePin(rating_, LayoutAttribute::Leading, container, LayoutAttribute::Leading),
        inactivePin(rating_, LayoutAttribute::Top, container, LayoutAttribute::Top),
        inactivePin(container, LayoutAttribute::Bottom, rating_, LayoutAttribute::Bottom),
        inactivePin(container, LayoutAttribute::Trailing, rating_, LayoutAttribute::Trailing, 0,
                    LayoutRelation::GreaterThanOrEqual),
    });
}

// The captions do not depend on the item, so they are written when the panel is made, and
// configuring only shows or hides them.
void VLEpisodeDetailView::setup() {
    const std::pair<std::shared_ptr<VLLabel>, const char*> captions[] = {
        {ratingLabel_, "Rating"}, {durationLabel_, "Duration"}, {genreLabel_, "Genre"},
        {castLabel_, "Cast"},     {directorLabel_, "Director"}, {creatorLabel_, "Creator"},
        {yearLabel_, "Year"},
    };
    for (const auto& [label, word] : captions)
        if (label) label->setText(fnd::uppercase(localized(word)));
}

// The order here is the stacking order in a single column. Each caption must come directly before
// its value, because the gap is chosen from the view just above; the badge container stands in as
// the rating's value.
std::vector<std::shared_ptr<ui::View>> VLEpisodeDetailView::metadataViews() const {
    return {ratingLabel_,   ratingsContainerView_,
            durationLabel_, duration_,
            genreLabel_,    genre_,
            castLabel_,     cast_,
            directorLabel_, director_,
            creatorLabel_,  creator_,
            yearLabel_,     year_};
}

// Compares addresses, not texts, so a value that happens to read like a caption is not mistaken
// for one.
bool VLEpisodeDetailView::isCaption(const ui::View* view) const {
    return std::any_of(labelLabels_.begin(), labelLabels_.end(),
                       [view](const auto& label) { return label.get() == view; });
}

// MARK: Configuration

void VLEpisodeDetailView::configureWithAssetItem(const std::shared_ptr<VLItem>& item) {
    if (!item) return;
    // Replaces any flag set earlier through setIsInWatchlist, and must precede the button call,
    // which reads it.
    isInWatchlist_ = item->isInWatchlist();
    configureAddToWatchlistButton();
    configureDetailLine(*item);

    if (titleLabel_) {
        titleLabel_->setText(item->title());
        titleLabel_->setHidden(isEmptyText(item->title()));
    }
    if (descriptionLabel_) {
        // Works on a copy, so the item keeps its line breaks while the panel shows the description
        // as one flowing paragraph.
        std::string description = item->itemDescription();
        std::replace(description.begin(), description.end(), '\n', ' ');
        if (!description.empty()) descriptionLabel_->setText(description);
        descriptionLabel_->setHidden(descriptionLabel_->text().empty());
    }
    configureRating(*item);
    configureDuration(*item);

    if (genre_ && genreLabel_) {
        const std::string genres = fnd::join(VLItemClassification::genreKeywords(*item), ", ");
        // Caption and value share one flag here, as in the other rows, so that neither is left
        // standing alone.
        const bool none = genres.empty();
        genre_->setText(genres);
        genre_->setHidden(none);
        genreLabel_->setHidden(none);
    }
    configureCredits(*item);
    // Must stay last: the stacking reads the hidden flags and texts set above, and a row changed
    // afterwards would keep its old place until the next pass.
    updateForOrientation(fnd::Device::current().statusBarOrientation());
}

void VLEpisodeDetailView::configureDetailLine(const VLItem& item) {
    std::vector<std::string> parts;
    // Cleared first so that apply does not look for the series name of an earlier item.
    titleText_.reset();
    // Series "Harbor", season "2" and episode 5 give "HARBOR Season 2 / Episode 5" once the parts
    // are joined with spaces. Only the series name is upper-cased.
    if (!isEmptyText(item.series())) {
        titleText_ = fnd::uppercase(item.series());
        parts.push_back(*titleText_);
    }
    if (!isEmptyText(item.season())) {
        parts.push_back(localized("Season"));
        parts.push_back(item.season());
    }
    const auto number = item.episodeInSeason();
    // Episode number 0 counts as no number, so the whole episode part is left out.
    if (number && *number != 0) {
        // The slash depends on the item's raw season attribute: when that is absent or null, the
        // line reads "HARBOR Episode 5".
        const fnd::Value season = item.value(VLItemAttributes::season);
        if (!season.isAbsent() && !season.isNull()) parts.push_back("/");
        parts.push_back(localized("Episode"));
        parts.push_back(std::to_string(*number));
    }
    if (!seriesNameLabel_) return;
    if (!parts.empty()) {
        seriesNameLabel_->setText(fnd::join(parts, " "));
        seriesNameLabel_->setHidden(false);
        // Restores the nib's constant, which an earlier item without a detail line may have
        // changed.
        if (titleTopMargin_) titleTopMargin_->setConstant(kTitleTopMargin);
        return;
    }
    // The title stays pinned to this label's bottom even while the label is hidden, so the text is
    // emptied as well to keep old lines from taking up height.
    seriesNameLabel_->setText("");
    seriesNameLabel_->setHidden(true);
    // The title's capitals start where those of the missing line would have started.
    if (titleTopMargin_ && castLabel_ && titleLabel_) {
        // Ascender minus cap height is the blank space above a font's capitals. With 14 - 10 = 4
        // for the caption font and 23 - 17 = 6 for the title font, the constant is 4 - 6 = -2,
        // which moves the title up to cancel its larger blank space.
        const gfx::Font& captionFont = castLabel_->font();
        const gfx::Font& titleFont = titleLabel_->font();
        titleTopMargin_->setConstant((captionFont.ascender() - captionFont.capHeight()) -
                                     (titleFont.ascender() - titleFont.capHeight()));
    }
}

void VLEpisodeDetailView::configureRating(const VLItem& item) {
    if (!ratingsContainerView_ || !ratingLabel_) return;
    const auto ratings = item.ratings();
    std::optional<std::string> value;
    // Only the first rating counts. An empty list or a null first entry leaves value unset, which
    // hides the row just like an empty text or one of the unrated values.
    if (!ratings.empty() && ratings.front()) value = ratings.front()->ratingValue();
    const auto& unrated = VLMediaRating::unratedValues();
    const bool hidden =
        !value || value->empty() || std::find(unrated.begin(), unrated.end(), *value) != unrated.end();
    ratingsContainerView_->setHidden(hidden);
    ratingLabel_->setHidden(hidden);
    if (hidden) return;
    // Runs only for a rating that will be shown. The new badge carries no theme yet, which is one
    // more reason to call apply after each configuring.
    replaceRatingBadge();
    auto discriminator = VLDiscriminator::sharedDiscriminator();
    // The Solara tenant gets the rating converted by VLRatingHelper::from first; other tenants,
    // and a missing discriminator, pass the text on as it is.
    if (discriminator && discriminator->currentTenant() == VLRegionTenant::Solara)
        VLRatingHelper::configureRatingViewWithRating(VLRatingHelper::from(value), *rating_);
    else
        VLRatingHelper::configureRatingViewWithString(value, *rating_);
}

void VLEpisodeDetailView::configureDuration(const VLItem& item) {
    if (!duration_ || !durationLabel_) return;
    auto group = item.group();
    const auto content = group ? group->content() : std::vector<std::shared_ptr<VLMediaContent>>{};
    // Only an empty content list hides the row. Content with a null first entry or no duration
    // keeps it visible with "00:00".
    const bool hidden = content.empty();
    duration_->setHidden(hidden);
    durationLabel_->setHidden(hidden);
    if (hidden) return;
    // A length from the feed that is no count of seconds (not a number, out of range, below 0) counts
    // as none: never a negative or garbage time.
    std::int64_t seconds = 0;
    // An unusable number becomes 0 through value_or, and max lifts a negative one: -5 also ends up
    // as 0.
    if (content.front())
        if (auto value = content.front()->duration())
            seconds = std::max<std::int64_t>(0, fnd::checkedInteger<std::int64_t>(*value).value_or(0));
    duration_->setText(durationText(seconds));
}

void VLEpisodeDetailView::configureCredits(const VLItem& item) {
    const bool pad = isPad();
    struct Row {
        const char* role;
        std::shared_ptr<VLLabel> value;
        std::shared_ptr<VLLabel> caption;
        const char* separator;
        std::vector<std::string> names;
    };
    // One entry per credit row, tying a role to its two labels. On a tablet, people are put one
    // per line, so "A" and "B" become "A,\nB" instead of "A, B"; years stay on one line on both
    // devices.
    Row rows[] = {
        {"actor", cast_, castLabel_, pad ? ",\n" : ", ", {}},
        {"director", director_, directorLabel_, pad ? ",\n" : ", ", {}},
        {"creator", creator_, creatorLabel_, pad ? ",\n" : ", ", {}},
        {"year", year_, yearLabel_, ", ", {}},
    };
    // Names are gathered in the order of the credits, and duplicates are kept. A credit whose role
    // matches no row is dropped.
    for (const auto& credit : item.credits()) {
        if (!credit) continue;
        for (auto& row : rows)
            if (credit->role() == row.role) row.names.push_back(credit->value());
    }
    for (auto& row : rows) {
        if (!row.value || !row.caption) continue;
        const bool hidden = row.names.empty();
        // The text is emptied as well as hidden, so a reused panel keeps no names of an earlier
        // item.
        row.value->setText(hidden ? std::string() : fnd::join(row.names, row.separator));
        row.value->setHidden(hidden);
        row.caption->setHidden(hidden);
    }
}

void VLEpisodeDetailView::configureAddToWatchlistButton() {
    auto button = addToWatchlist_;
    if (!button) return;
    // The button is made transparent rather than removed, because the columns are pinned to its
    // bottom edge. The return leaves titles and icon as they were; they are set again on the next
    // call under another profile.
    if (ProfileManager::activeProfile() == ProfileType::Kids) {
        button->setAlpha(0);
        if (addToWatchlistHeightConstraint_)
            addToWatchlistHeightConstraint_->setConstant(kAddToWatchlistFamilyHeight);
        return;
    }
    // A profile that changed back shows the button again.
    button->setAlpha(1);
    if (addToWatchlistHeightConstraint_) addToWatchlistHeightConstraint_->setConstant(kAddToWatchlistHeight);
    // The normal title names the action still open, the opposite of the current state, and the
    // disabled title names it as under way. setIsInWatchlist only stores the flag, so this method
    // has to be called after it for the button to change.
    button->setTitle(localized(isInWatchlist_ ? "Remove from Watchlist" : "Add to Watchlist"),
                     ui::ControlState::Normal);
    button->setTitle(localized(isInWatchlist_ ? "Removing from Watchlist" : "Adding to Watchlist"),
                     ui::ControlState::Disabled);
    button->setImage(gfx::Image::named(isInWatchlist_ ? "btn_minus" : "btn_add"), ui::ControlState::Normal);
}

// MARK: Rows

void VLEpisodeDetailView::updateForOrientation(fnd::InterfaceOrientation orientation) {
    if (!ratingCastContainerView_ || !durationCreatorContainerView_) return;
    // A phone uses the left column in both orientations, so the right one keeps the zero width and
    // gap from the nib.
    if (!isPad()) {
        updateConstraintsForViews(metadataViews(), ratingCastContainerView_);
        return;
    }
    if (fnd::isLandscape(orientation)) {
        // The two lists together hold the same views as metadataViews(). A new row has to be added
        // to one of them as well, or it would stay in its former column when a tablet turns.
        updateConstraintsForViews(
            {ratingLabel_, ratingsContainerView_, genreLabel_, genre_, castLabel_, cast_},
            ratingCastContainerView_);
        updateConstraintsForViews({durationLabel_, duration_, directorLabel_, director_, creatorLabel_,
                                   creator_, yearLabel_, year_},
                                  durationCreatorContainerView_);
        // With margins of 10, a panel 725 wide leaves the left column 725 - 20 - 150 - 15 = 540.
        if (durationCreatorContainerViewWidth_)
            durationCreatorContainerViewWidth_->setConstant(kLandscapeRightColumnWidth);
        if (durationCreatorContainerLeadingMargin_)
            durationCreatorContainerLeadingMargin_->setConstant(kLandscapeColumnGap);
    } else {
        // Moves the rows of the right column back in full order before that column is closed to 0.
        updateConstraintsForViews(metadataViews(), ratingCastContainerView_);
        if (durationCreatorContainerViewWidth_) durationCreatorContainerViewWidth_->setConstant(0);
        if (durationCreatorContainerLeadingMargin_) durationCreatorContainerLeadingMargin_->setConstant(0);
    }
    layoutIfNeeded();
}

void VLEpisodeDetailView::updateConstraintsForViews(const std::vector<std::shared_ptr<ui::View>>& views,
                                                    const std::shared_ptr<ui::View>& container) {
    if (!container) return;
    // Every view is moved, including those that will not be stacked, so a row hidden now already
    // sits in the right column. Detaching first also takes a view out of the other column.
    for (const auto& view : views) {
        if (!view) continue;
        view->removeFromSuperview();
        container->addSubview(view);
    }
    ui::LayoutConstraints constraints;
    std::shared_ptr<ui::View> previous;
    for (const auto& view : views) {
        // A hidden view gets no pins and does not become previous, so the next visible row closes
        // up to the one above it.
        if (!view || view->isHidden()) continue;
        const bool ignored =
            std::find(ignoredViews_.begin(), ignoredViews_.end(), view) != ignoredViews_.end();
        auto label = std::dynamic_pointer_cast<ui::Label>(view);
        // Other views must be labels with text; an empty label would otherwise add a gap with
        // nothing in it.
        if (!ignored && !(label && !label->text().empty())) continue;
        constraints.push_back(
            inactivePin(view, LayoutAttribute::Leading, container, LayoutAttribute::Leading));
        constraints.push_back(
            inactivePin(container, LayoutAttribute::Trailing, view, LayoutAttribute::Trailing));
        // The first view starts at the container's top, and each later one hangs from the view
        // above. Rating caption, badge, genre caption and genre value get gaps of 2, 20 and 2.
        if (!previous)
            constraints.push_back(inactivePin(view, LayoutAttribute::Top, container, LayoutAttribute::Top));
        else
            constraints.push_back(inactivePin(view, LayoutAttribute::Top, previous, LayoutAttribute::Bottom,
                                              isCaption(previous.get()) ? kRowGapAfterCaption : kRowGap));
        previous = view;
    }
    // Closes the chain from top to bottom, which gives the container its height. With nothing
    // stacked there is no pin, and the low-priority zero height from makeColumn takes over.
    if (previous)
        constraints.push_back(
            inactivePin(container, LayoutAttribute::Bottom, previous, LayoutAttribute::Bottom, kStackBottom));
    container->addConstraints(constraints);
}

// MARK: Theming

void VLEpisodeDetailView::apply(const Theme& theme) {
    const bool pad = isPad();
    theme.applyToView(*this, ThemeViewType::Default);
    for (const auto& label : labelLabels_)
        theme.applyToLabel(*label, ThemeTextColor::Secondary, ThemeFontWeight::Bold, pad ? 16 : 14, false);
    for (const auto& label : valueLabels_)
        theme.applyToLabel(*label, ThemeTextColor::Primary, ThemeFontWeight::Light, pad ? 18 : 14, false);
    // Themes the badge that exists now; replaceRatingBadge makes a new one for each shown rating.
    if (rating_ && rating_->ratingLabel())
        theme.applyToLabel(*rating_->ratingLabel(), ThemeTextColor::Primary, ThemeFontWeight::Light,
                           pad ? 18 : 14, false);
    if (descriptionLabel_)
        theme.applyToLabel(*descriptionLabel_, ThemeTextColor::Primary, ThemeFontWeight::Light, pad ? 18 : 14,
                           false);
    if (seriesNameLabel_)
        theme.applyToLabel(*seriesNameLabel_, ThemeTextColor::Secondary, ThemeFontWeight::Light,
                           pad ? 16 : 12, false);
    if (titleLabel_)
        theme.applyToLabel(*titleLabel_, ThemeTextColor::Primary, ThemeFontWeight::Medium, pad ? 40 : 24,
                           false);
    if (addToWatchlist_) theme.applyToButton(*addToWatchlist_, ThemeButtonType::Link);

    // The tint comes after the label's general theming, so that the secondary colour set above
    // does not cover it. Without a series name the line keeps that one colour.
    if (!titleText_ || !seriesNameLabel_) return;
    const std::string line = seriesNameLabel_->text();
    const auto at = line.find(*titleText_);
    if (at == std::string::npos) return;
    gfx::AttributedString text = seriesNameLabel_->attributedText();
    // find() counts bytes, while the text range counts UTF-16 units, so both the start and the
    // length are converted. In UTF-8, "ÉLAN" takes 5 bytes but only 4 units; a byte length would
    // tint one character too many.
    const gfx::TextRange range{fnd::utf16Length(std::string_view(line).substr(0, at)),
                               fnd::utf16Length(*titleText_)};
    // Adds the colour to a copy of the label's attributed text and sets it back, so the font and
    // other attributes applied above are kept.
    text.addAttribute(gfx::kForegroundColorAttribute, theme.colorForThemeTextColor(ThemeTextColor::Tint),
                      range);
    seriesNameLabel_->setAttributedText(text);
}
