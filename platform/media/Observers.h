#pragma once
// The observers of one property of a media object: the platform's observer list, typed by what the
// observers are told, each with its observation token (see foundation/ObserverList.h).

#include "foundation/ObserverList.h"

namespace media {

template <class... Args>
using ObserverList = fnd::ObserverList<Args...>;

}  // namespace media
