// The feed's date texts ("2014-03-01T12:00:00+0100" and the forms the parser accepts) from bytes.
#include "FuzzSupport.h"
#include "foundation/Date.h"

VANTOR_FUZZ_TARGET(feed_date) {
    fuzz::setUpOnce();
    if (auto date = fnd::parseFeedDate(fuzz::text(data, size))) (void)date->timeIntervalSince1970();
    return 0;
}
