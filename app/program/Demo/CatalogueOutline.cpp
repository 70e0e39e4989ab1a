/*
 * Renders the stored catalogue as indented text. Callers first record which stored channel belongs
 * to which item guid; write then finds the root menu and hands it to writeItems, which descends
 * depth first through the recorded folders and looks each one up in the main context. That record
 * is the only state kept between calls. The folders open on the current path are tracked in a map
 * that write creates and passes down.
 */
#include "Demo/CatalogueOutline.h"

#include <ostream>

#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "store/Context.h"

namespace demo {

namespace {

// The outline shows the menu at depth 0; each folder level indents by four more spaces.
void writeIndent(std::ostream& out, int depth) {
    // Depth 0 gives 2 spaces, depth 1 gives 6 and depth 2 gives 10.
    out << std::string(static_cast<std::size_t>(2 + 4 * depth), ' ');
}

}  // namespace

void CatalogueOutline::noteLoadedFolder(const std::string& itemGuid, const std::string& channelID) {
    // Assignment replaces an earlier id for the same guid, so noting a folder again for each of
    // its pages leaves one entry.
    loaded_[itemGuid] = channelID;
}

std::string_view CatalogueOutline::itemTypeWord(VLItemType type) {
    switch (type) {
        case VLItemType::Folder:
            return "folder";
        case VLItemType::Leaf:
            return "leaf";
        case VLItemType::Media:
            return "media";
        case VLItemType::Search:
            return "search";
        case VLItemType::Settings:
            return "settings";
        case VLItemType::Identity:
            return "identity";
        case VLItemType::Saved:
            return "saved";
        case VLItemType::External:
            return "external";
        case VLItemType::Billboard:
            return "billboard";
        case VLItemType::Unknown:
            break;
    }
    return "unknown";
}

std::string CatalogueOutline::describe(const VLItem& item) {
    std::string line = "- " + item.title() + "  guid=" + item.guid() +
                       "  type=" + std::string(itemTypeWord(item.itemType()));
    if (const std::string keywords = item.keywords(); !keywords.empty())
        line += "  keywords=\"" + keywords + "\"";
    return line;
}

bool CatalogueOutline::write(std::ostream& out, VLCoreDataService& service) const {
    auto root = service.fetchRootMenuChannel();
    // A root menu whose time to live ran out while the folders loaded is still the one just shown.
    if (!root)
        root = fnd::valueOrLogged(
            VLChannel::fetchFirstByAttribute(*service.mainContext(), VLChannelAttributes::channelID,
                                             std::string(VLChannel::kRootGUID)),
            "fetching the root menu");
    if (!root) return false;
    out << "Catalogue (" << root->title() << "):\n";
    // Keyed by channel id, not item guid, because the cycle to catch is one of channels.
    std::map<std::string, bool> onPath;
    writeItems(out, *service.mainContext(), *root, 0, onPath);
    return true;
}

void CatalogueOutline::writeItems(std::ostream& out, store::Context& context, const VLChannel& channel,
                                  int depth, std::map<std::string, bool>& onPath) const {
    for (const auto& item : channel.items()) {
        writeIndent(out, depth);
        out << describe(*item);
        auto found = loaded_.find(item->guid());
        std::shared_ptr<VLChannel> folder;
        // The subscript inserts false for an id not met before, so a first visit passes. A folder
        // already open on this path still gets its line, but neither a count nor children.
        if (found != loaded_.end() && !onPath[found->second]) {
            folder = fnd::valueOrLogged(
                VLChannel::fetchFirstByAttribute(context, VLChannelAttributes::channelID, found->second),
                "fetching a folder");
        }
        if (folder) {
            out << "  items=" << folder->itemsCount();
            if (auto total = folder->totalResults()) out << "/" << *total;
        }
        out << "\n";
        if (folder) {
            // A folder that (directly or not) lists itself is written once on each path.
            onPath[found->second] = true;
            writeItems(out, context, *folder, depth + 1, onPath);
            // Cleared on the way back, so a folder that also appears under a sibling branch is
            // written out there again.
            onPath[found->second] = false;
        }
    }
}

}  // namespace demo
