#pragma once
// How the screen router configures the thumbnail grid and list before their views load, in this
// order: title, browse path, progress bars, logo in the title, the search entry, swipe to delete.

#include <optional>
#include <string>

class VLThumbnailViewControllerConfigurationDelegate {
  public:
    virtual ~VLThumbnailViewControllerConfigurationDelegate() = default;
    virtual void setTitle(std::string title) = 0;
    virtual void setBrowsePath(std::optional<std::string> path) = 0;
    virtual void setShowProgressIndicators(bool show) = 0;
    virtual void setShowLogoInTitle(bool show) = 0;
    virtual void showSearchButton() = 0;
    virtual void setEnableSwipeToDelete(bool enable) = 0;
};
