#include "combine/AmountRange.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/db/DecimalColumns.h"

namespace kv::merge {

AmountRange::AmountRange(int precision, int scale)
    : precision_(std::min(precision, kMaxPrecision)), scale_(std::max(scale, 0)) {
    // The largest value of the column is 10^(p-s) - 10^-s; anything below it by less than half
    // of its last digit rounds to it.
    limit_ = std::pow(10.0, precision_ - scale_) - 0.5 * std::pow(10.0, -scale_);
}

AmountRange AmountRange::Of(CDatabase& db, const std::string& table, const std::string& column) {
    std::string name = column;
    name.erase(
        std::remove_if(name.begin(), name.end(), [](char c) { return c == '[' || c == ']'; }),
        name.end());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto& declared = kv::db::DeclaredDecimalColumns(db, table);
    const auto found = declared.find(name);
    if (found == declared.end()) return AmountRange();
    return AmountRange(found->second.precision, found->second.scale);
}

bool AmountRange::Holds(double amount) const {
    return std::isfinite(amount) && std::fabs(amount) < limit_;
}

bool AmountRange::HoldsCents(long long cents) const {
    return Holds(static_cast<double>(cents) / 100.0);
}

}  // namespace kv::merge
