/*
 * Builds the object-store schema in code: it registers the archive classes, creates the model,
 * then describes the Channel entity and the Item entity through chained calls. A modifier such as
 * unique, indexed or defaultValue applies to the attribute added just before it, so the order
 * within a chain matters. The two entities are tied together by a pair of relationships, each
 * naming the other as its inverse.
 */
#include "Model/VantorLumenoModel.h"

#include "Model/VLChannel.h"
#include "Model/VLItem.h"
#include "Model/VLMediaModels.h"
#include "store/Model.h"

namespace VantorLumenoModel {

std::shared_ptr<store::Model> create() {
    // The audio tracks are archived model objects.
    VLMediaModels::registerArchiveClasses();

    using store::AttributeType;
    namespace I = VLItemAttributes;
    namespace C = VLChannelAttributes;
    // The version is fixed when the model is created, so a change to the entities below needs a
    // new kVersion; otherwise a store written with the old layout would carry the same number.
    auto model = store::Model::create(kName, kVersion);

    // Channels are unique by channelID, while guid is only indexed, for lookups. The items
    // relationship refers to the Item entity by name, before that entity is added further down.
    // Its inverse name must stay in step with the channel relationship at the end of Item.
    model->addEntity(VLChannel::kEntityName)
        .setObjectClass<VLChannel>()
        .addAttribute(C::analyticsLabel, AttributeType::String)
        .addAttribute(C::channelDescription, AttributeType::String)
        .addAttribute(C::channelID, AttributeType::String)
        .unique()
        .addAttribute(C::guid, AttributeType::String)
        .indexed()
        .addAttribute(C::image, AttributeType::String)
        .addAttribute(C::language, AttributeType::String)
        .addAttribute(C::lastBuildDate, AttributeType::Date)
        .addAttribute(C::link, AttributeType::String)
        .addAttribute(C::pubDate, AttributeType::Date)
        .addAttribute(C::title, AttributeType::String)
        .addAttribute(C::totalResults, AttributeType::Integer32)
        .addAttribute(C::ttlExpiration, AttributeType::Date)
        .addAttribute(C::userLanguage, AttributeType::String)
        // Detached items stay in the store (every screen selects by channel).
        .addToMany(VLChannelRelationships::items, VLItem::kEntityName, VLItemRelationships::channel,
                   store::DeleteRule::Nullify, true);

    // Items are unique by itemID; guid is indexed but may repeat. The attribute type decides how
    // VLImport converts a feed value: the text "7" stays text in episode, but becomes the number 7
    // in episodeInSeason. An item inserted without isNotCarouselItem gets 1, so an ascending sort
    // puts it after the carousel items, which hold 0.
    model->addEntity(VLItem::kEntityName)
        .setObjectClass<VLItem>()
        .addAttribute(I::alphabeticSectionKey, AttributeType::String)
        .addAttribute(I::analyticsLabel, AttributeType::String)
        .addAttribute(I::audioTracks, AttributeType::Transformable)
        .addAttribute(I::bookmark, AttributeType::Integer32)
        .addAttribute(I::category, AttributeType::String)
        .addAttribute(I::creditsData, AttributeType::Binary)
        .addAttribute(I::episode, AttributeType::String)
        .addAttribute(I::episodeInSeason, AttributeType::Integer32)
        .addAttribute(I::episodeInSeries, AttributeType::Integer32)
        .addAttribute(I::groupData, AttributeType::Binary)
        .addAttribute(I::guid, AttributeType::String)
        .indexed()
        .addAttribute(I::houseId, AttributeType::String)
        .addAttribute(I::indexInChannel, AttributeType::Integer32)
        .addAttribute(I::isInWatchlist, AttributeType::Boolean)
        // Sorted by the shelf pages: carousels first.
        .addAttribute(I::isNotCarouselItem, AttributeType::Integer32)
        .defaultValue(1)
        .addAttribute(I::itemDescription, AttributeType::String)
        .addAttribute(I::itemID, AttributeType::String)
        .unique()
        .addAttribute(I::itemType, AttributeType::Integer32)
        .addAttribute(I::keywords, AttributeType::String)
        .addAttribute(I::link, AttributeType::String)
        .addAttribute(I::mediaStatus, AttributeType::String)
        .addAttribute(I::navigationalGUID, AttributeType::String)
        .addAttribute(I::parentGUID, AttributeType::String)
        .addAttribute(I::parentURI, AttributeType::String)
        .addAttribute(I::pricesData, AttributeType::Binary)
        .addAttribute(I::ratingsData, AttributeType::Binary)
        .addAttribute(I::season, AttributeType::String)
        .addAttribute(I::series, AttributeType::String)
        .addAttribute(I::shortTitle, AttributeType::String)
        .addAttribute(I::subtitleData, AttributeType::Binary)
        .addAttribute(I::suggestions, AttributeType::String)
        .addAttribute(I::taglineData, AttributeType::Binary)
        .addAttribute(I::thumbnailsData, AttributeType::Binary)
        .addAttribute(I::title, AttributeType::String)
        .addAttribute(I::titleSortName, AttributeType::String)
        .addToOne(VLItemRelationships::channel, VLChannel::kEntityName, VLChannelRelationships::items,
                  store::DeleteRule::Nullify);

    // Nothing is cached here: each call builds a separate model, so callers that need to share one
    // must keep this pointer.
    return model;
}

}  // namespace VantorLumenoModel
