#pragma once
// Views bound to one catalogue item: the shelf tiles, the full-image header of a page's hero row and
// the recommended shelf's section header.
//
//   if (auto* bindable = dynamic_cast<ItemBindable*>(view.get())) bindable->bind(item);

#include <memory>

class VLItem;

class ItemBindable {
  public:
    virtual ~ItemBindable() = default;
    virtual void bind(const std::shared_ptr<VLItem>& item) = 0;
};
