#pragma once
// What the search screen shows again when it reopens: the last search text, its results and the last
// suggestions. The application delegate owns the one instance (replaced at start-up, at a tenant
// change and at log-out; cleared when the active profile changes). Main thread only.

#include <memory>
#include <string>
#include <vector>

class VLItem;

class VLSharedSearchCache {
  public:
    VLSharedSearchCache() { setup(); }

    // "" and two empty lists.
    void setup();
    void clear() { setup(); }

    const std::string& lastSearchString() const { return lastSearchString_; }
    void setLastSearchString(std::string text) { lastSearchString_ = std::move(text); }
    const std::vector<std::shared_ptr<VLItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<VLItem>> items) { items_ = std::move(items); }
    const std::vector<std::shared_ptr<VLItem>>& suggestedItems() const { return suggestedItems_; }
    void setSuggestedItems(std::vector<std::shared_ptr<VLItem>> items) { suggestedItems_ = std::move(items); }

  private:
    std::string lastSearchString_;
    std::vector<std::shared_ptr<VLItem>> items_;
    std::vector<std::shared_ptr<VLItem>> suggestedItems_;
};
