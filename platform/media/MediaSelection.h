#pragma once
// Media-selection groups and options, made from a master playlist's renditions: the audible group
// from the AUDIO renditions, the legible group from the SUBTITLES renditions. An option's locale
// comes from LANGUAGE, its display name and its common "title" metadata from NAME, and the group's
// default option from DEFAULT=YES.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace media {

inline constexpr const char* kMediaCharacteristicAudible = "MediaCharacteristicAudible";
inline constexpr const char* kMediaCharacteristicLegible = "MediaCharacteristicLegible";
inline constexpr const char* kMetadataKeySpaceCommon = "comn";
inline constexpr const char* kMetadataCommonKeyTitle = "title";
inline constexpr const char* kMediaTypeVideo = "vide";
inline constexpr const char* kMediaTypeAudio = "soun";
inline constexpr const char* kMediaTypeSubtitle = "sbtl";

struct MetadataItem {
    std::string keySpace;   // "comn"
    std::string commonKey;  // "title"
    std::string stringValue;
    std::string extendedLanguageTag;  // of the text, may be empty
};

class MediaSelectionOption {
  public:
    MediaSelectionOption(std::string mediaType, std::string name, std::string language, std::string uri);

    const std::string& mediaType() const { return mediaType_; }
    const std::string& displayName() const { return name_; }
    // The BCP 47 tag of LANGUAGE ("sv", "en-GB"); empty when the rendition has none.
    const std::string& extendedLanguageTag() const { return language_; }
    // The locale identifier: the tag with "_" for "-" ("en_GB").
    std::string localeIdentifier() const;
    // The language code of the locale ("en" of "en_GB").
    std::string languageCode() const;
    const std::vector<MetadataItem>& commonMetadata() const { return metadata_; }
    bool isPlayable() const { return true; }
    // The rendition's playlist URL.
    const std::string& URI() const { return uri_; }

  private:
    std::string mediaType_;
    std::string name_;
    std::string language_;
    std::string uri_;
    std::vector<MetadataItem> metadata_;
};

using MediaSelectionOptionPtr = std::shared_ptr<const MediaSelectionOption>;

class MediaSelectionGroup {
  public:
    MediaSelectionGroup(std::string characteristic, std::vector<MediaSelectionOptionPtr> options,
                        MediaSelectionOptionPtr defaultOption, bool allowsEmptySelection);

    const std::string& characteristic() const { return characteristic_; }
    const std::vector<MediaSelectionOptionPtr>& options() const { return options_; }
    MediaSelectionOptionPtr defaultOption() const { return defaultOption_; }
    bool allowsEmptySelection() const { return allowsEmptySelection_; }
    bool contains(const MediaSelectionOptionPtr& option) const;

  private:
    std::string characteristic_;
    std::vector<MediaSelectionOptionPtr> options_;
    MediaSelectionOptionPtr defaultOption_;
    bool allowsEmptySelection_;
};

using MediaSelectionGroupPtr = std::shared_ptr<const MediaSelectionGroup>;

}  // namespace media
