#include "platform/text/Amount.h"

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/text/Cut.h"

namespace kv::text {

namespace {
// Amounts are always written and read with a decimal point, whatever locale the host chose:
// under a decimal-comma locale atof("12.50") would read 12 and "%.2lf" write "12,50".
locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

class CNumbers {
  public:
    CNumbers() : previous_(uselocale(CLocale())) {}
    ~CNumbers() { uselocale(previous_); }

  private:
    locale_t previous_;
};
}  // namespace

double ReadAmount(const std::string& text) {
    CNumbers c;
    return std::atof(text.c_str());
}

bool IsWholeCents(double amount) {
    if (!std::isfinite(amount)) return false;
    const double cents = amount * 100.0;
    return std::fabs(cents - std::nearbyint(cents)) <= 1e-6 * std::max(1.0, std::fabs(cents));
}

std::string FormatAmount(double value, bool keepBlanks) {
    char buf[400];
    {
        CNumbers c;
        std::snprintf(buf, sizeof buf, "%-12.2lf", value);
    }
    return keepBlanks ? std::string(buf) : TrimRight(buf);
}

}  // namespace kv::text
