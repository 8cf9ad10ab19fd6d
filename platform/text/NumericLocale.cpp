/*
 * Switches the calling thread to a copy of its locale with only the numeric part replaced, and
 * restores the earlier one on destruction.
 */
#include "platform/text/NumericLocale.h"

namespace kv::text {

CNumericLocale::CNumericLocale() {
    locale_t current = duplocale(uselocale(static_cast<locale_t>(nullptr)));
    if (current == static_cast<locale_t>(nullptr)) return;
    locale_ = newlocale(LC_NUMERIC_MASK, "C", current);
    // A failed newlocale leaves the copy ours to free.
    if (locale_ == static_cast<locale_t>(nullptr)) {
        freelocale(current);
        return;
    }
    previous_ = uselocale(locale_);
}

CNumericLocale::~CNumericLocale() {
    if (locale_ == static_cast<locale_t>(nullptr)) return;
    uselocale(previous_);
    freelocale(locale_);
}

}  // namespace kv::text
