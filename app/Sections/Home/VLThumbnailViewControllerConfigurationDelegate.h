#pragma once
// How the screen router configures the thumbnail screens (the tablet grid and the phone list) before
// their views load. The operations are the screens' own setters, in the order the router calls them.

#include <optional>
#include <string>

class VLThumbnailViewControllerConfigurationDelegate {
  public:
    virtual ~VLThumbnailViewControllerConfigurationDelegate() = default;
    // The screen title (the item's title).
    virtual void setTitle(std::string title) = 0;
    // The folder's link.
    virtual void setBrowsePath(std::optional<std::string> path) = 0;
    virtual void setShowProgressIndicators(bool show) = 0;
    virtual void setShowLogoInTitle(bool show) = 0;
    virtual void showSearchButton() = 0;
    // Removal of entries from the watch list; read when the view loads.
    virtual void setEnableSwipeToDelete(bool enable) = 0;
};
