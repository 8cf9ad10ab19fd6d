// What the merge benchmarks share: the account set and postings loaded and ticked as the merge
// dialog does it, and the totals a merge leaves behind.
#pragma once

#include <string>

#include "bench/BenchDb.h"
#include "bench/BenchHotel.h"
#include "combine/MergeAccount.h"
#include "combine/MergeRun.h"
#include "combine/TransItem.h"
#include "platform/db/Database.h"

namespace kvbench {

struct Selection {
    AccountSet accounts;
    Postings postings;
    MergeTarget target;
    double debit = 0, credit = 0;
};

// The account set and postings as the dialog reads them, every posting ticked (the grid's
// two-decimal texts summed as the selection sums them). splitEvery > 0: every splitEvery-th
// posting split as the split prompt leaves it, half of its amount (rounded down to the cent)
// to move, its grid text showing the part. Throws when fewer postings load than the hotel has.
Selection LoadAndTickAll(CDatabase& query, const HotelFacts& facts, int splitEvery = 0);

// What a merge leaves behind, for comparing a merge with its lower bound: rows and amounts per
// posting state, receipts, and the folio and profile totals (cents).
std::string Digest(const BenchDb& db);

}  // namespace kvbench
