// AmountRange: the amounts a money column can hold, as the merge and the reversal check every
// amount they read or compute before it reaches the books. The digits come from the column's
// catalog (kv::db::DeclaredDecimalColumns); a column that declares none is taken as 12 digits
// with 2 after the point (the hotel's DECIMAL(12,2)); and no column counts for more than 15
// digits in all, what integer cents and a double hold exactly. An amount fits when, rounded to
// the column's scale, it has no more digits before the point than the column leaves there.
//
// SQLite stores a value its DECIMAL column cannot hold as a floating-point number (1e20 comes
// back as 1.0e+20), and PostgreSQL refuses to write one: either way an amount out of range is
// refused by the unit that meets it, with the posting or the balance named ("金额超出范围").
#pragma once

#include <string>

#include "platform/db/Database.h"

namespace kv::merge {

inline constexpr int kDefaultPrecision = 12, kDefaultScale = 2, kMaxPrecision = 15;

class AmountRange {
  public:
    // precision, scale: as declared; the cap of 15 digits applies here.
    explicit AmountRange(int precision = kDefaultPrecision, int scale = kDefaultScale);

    // The range of column (bracketed or bare, "[Balance]") of table ("[dbo].[FOLIO]") on db.
    // REQUIRES: db open. The catalog is read once per connection and table; a database error
    // throws CDBException.
    static AmountRange Of(CDatabase& db, const std::string& table, const std::string& column);

    // A finite amount the column holds.
    bool Holds(double amount) const;
    bool HoldsCents(long long cents) const;
    int Precision() const { return precision_; }
    int Scale() const { return scale_; }

  private:
    int precision_, scale_;
    double limit_;  // |amount| below this rounds into the column
};

}  // namespace kv::merge
