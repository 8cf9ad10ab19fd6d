#include "platform/text/Amount.h"

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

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
    // The binary error of reading a decimal text and of the multiplication: a few units in the
    // last place, never as much as a quarter cent (a relative allowance of its own would let a
    // large amount's tenths of a cent pass).
    const double allowed = std::min(
        0.25, 8 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(cents)));
    return std::fabs(cents - std::nearbyint(cents)) <= allowed;
}

std::string FormatAmount(double value, bool keepBlanks) {
    char buf[400];
    {
        CNumbers c;
        std::snprintf(buf, sizeof buf, "%-12.2lf", value);
    }
    return keepBlanks ? std::string(buf) : TrimRight(buf);
}

std::optional<long long> WholeCents(double amount) {
    if (!IsWholeCents(amount)) return std::nullopt;
    const double cents = std::nearbyint(amount * 100.0);
    if (std::fabs(cents) > static_cast<double>(kMaxExactCents)) return std::nullopt;
    return static_cast<long long>(cents);
}

std::string FormatCents(long long cents, bool keepBlanks) {
    const unsigned long long magnitude =
        cents < 0 ? 0ULL - static_cast<unsigned long long>(cents) : cents;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%llu.%02llu", cents < 0 ? "-" : "", magnitude / 100,
                  magnitude % 100);
    std::string text(buf);
    if (keepBlanks && text.size() < 12) text.resize(12, ' ');
    return text;
}

}  // namespace kv::text
