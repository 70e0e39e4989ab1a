/*
 * Gives audio and subtitle choices their title metadata, their locale forms and a membership test,
 * all from values fixed at construction.
 */
#include "media/MediaSelection.h"

#include <algorithm>

namespace media {

MediaSelectionOption::MediaSelectionOption(std::string mediaType, std::string name, std::string language,
                                           std::string uri)
    : mediaType_(std::move(mediaType)),
      name_(std::move(name)),
      language_(std::move(language)),
      uri_(std::move(uri)) {
    // Reads the members, as the parameters have been moved from. An option without a name gets no
    // title item.
    if (!name_.empty())
        metadata_.push_back({kMetadataKeySpaceCommon, kMetadataCommonKeyTitle, name_, language_});
}

std::string MediaSelectionOption::localeIdentifier() const {
    std::string id = language_;
    // Replaces each hyphen, so "zh-Hans-CN" becomes "zh_Hans_CN".
    std::replace(id.begin(), id.end(), '-', '_');
    return id;
}

std::string MediaSelectionOption::languageCode() const {
    // Without a hyphen find answers npos and substr keeps the whole tag: "sv" stays "sv", and an
    // empty tag stays empty.
    return language_.substr(0, language_.find('-'));
}

MediaSelectionGroup::MediaSelectionGroup(std::string characteristic,
                                         std::vector<MediaSelectionOptionPtr> options,
                                         MediaSelectionOptionPtr defaultOption, bool allowsEmptySelection)
    : characteristic_(std::move(characteristic)),
      options_(std::move(options)),
      defaultOption_(std::move(defaultOption)),
      allowsEmptySelection_(allowsEmptySelection) {}

bool MediaSelectionGroup::contains(const MediaSelectionOptionPtr& option) const {
    // Compares pointers, not contents: an option built separately with the same name and language
    // is not a member.
    return std::find(options_.begin(), options_.end(), option) != options_.end();
}

}  // namespace media
