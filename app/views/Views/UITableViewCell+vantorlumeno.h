#pragma once
// The identifier a TableViewCell class is registered and dequeued under: the class's own name.
//
//   table->registerClass<FullImageTableViewCell>(UITableViewCellReuse::reuseIdentifier<FullImageTableViewCell>());

#include <memory>
#include <string>
#include <type_traits>

#include "ui/TableViewCell.h"

namespace UITableViewCellReuse {

template <class T>
std::string reuseIdentifier() {
    static_assert(std::is_base_of_v<ui::TableViewCell, T>);
    // The class name is a virtual of the instance: ask a bare object (constructed, not initialised).
    return std::make_shared<T>()->className();
}

}  // namespace UITableViewCellReuse
