#pragma once
// The catalogue as the headless client has stored it, written as an indented outline: the root menu,
// and under every folder the demo loaded, that folder's items (recursively). Everything is read back
// from the catalogue store's main context, not from the replies, so the outline shows what screens
// would show.
//
//   demo::CatalogueOutline outline;
//   outline.noteLoadedFolder("movies", "movies");            // item guid -> stored channel id
//   outline.write(std::cout, *VLCoreDataService::registeredService());
//
//   - Movies  guid=movies  type=folder  keywords="film"  items=2/2
//       - Film Archive  guid=movies-archive  type=folder  keywords="Movies, Alphabetic"
//
// Main thread.

#include <cstddef>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>

#include "Model/VLItem.h"

class VLChannel;
class VLCoreDataService;
namespace store {
class Context;
}

namespace demo {

class CatalogueOutline {
  public:
    // The folder item `itemGuid` was loaded into the stored channel `channelID`.
    void noteLoadedFolder(const std::string& itemGuid, const std::string& channelID);
    bool isLoaded(const std::string& itemGuid) const { return loaded_.count(itemGuid) != 0; }
    std::size_t loadedFolderCount() const { return loaded_.size(); }

    // Writes the stored root menu and the loaded folders; says whether a root menu was stored.
    bool write(std::ostream& out, VLCoreDataService& service) const;

    // "folder", "media", ... for an item type; "unknown" for 0 and values the feed never gives.
    static std::string_view itemTypeWord(VLItemType type);
    // One outline line without its indent: title, guid, type and keywords (when there are any).
    static std::string describe(const VLItem& item);

  private:
    void writeItems(std::ostream& out, store::Context& context, const VLChannel& channel, int depth,
                    std::map<std::string, bool>& onPath) const;

    std::map<std::string, std::string> loaded_;
};

}  // namespace demo
