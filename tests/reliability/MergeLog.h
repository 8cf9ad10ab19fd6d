// What one merge of a worker did, as one line of text: the worker writes it after the merge
// returns (or, for a merge that may be killed, before it starts), the checker reads it back and
// derives the balance changes the database must show.
//
// A line: "M <clerk> <ok> <kind> <acct> <folio> <debit> <credit> <items> <item>..." with each
// item "<serial>:<gstacct>:<folio>:<code>:<cents>", amounts in cents, then "t<microseconds>" the
// merge took when known, then "| <error>". Texts are
// ASCII without blanks (the bank's clerks and folio codes are chosen so).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "combine/TransItem.h"

namespace kvrel {

// One moved (ticked) posting, as the merge dialog loaded it.
struct MovedItem {
    int32_t serial = 0;
    int32_t gstAcct = 0;
    std::string folio;  // letter, trailing blanks removed
    int32_t code = 0;
    int64_t cents = 0;  // stored amount (credits positive)

    // Charges add, credits subtract.
    int64_t Signed() const { return code > 100 ? -cents : cents; }
};

struct MergeRecord {
    std::string clerk;  // unique per merge: every row the merge writes names it
    bool ok = false;    // what MergeRun::Execute returned
    int32_t kind = 0, acct = 0;
    std::string folio;                        // the target folio as handed to the merge
    int64_t debitCents = 0, creditCents = 0;  // TickedDebit, TickedCredit
    std::vector<MovedItem> items;
    std::string error;     // LastError(), for the report only (line breaks become blanks)
    std::string reason;    // CashierReason() (GBK), in the process only: not in the line
    long long micros = 0;  // how long Execute took; 0: not measured

    // The batches the merge writes: one per (source account, folio letter).
    int Batches() const;
};

int64_t Cents(double amount);
// Cents of a database amount text ("12.5", "12.50", "-3"); nullopt text reads as 0.
int64_t CentsOf(const std::optional<std::string>& text);

// The picked postings of a loaded list.
std::vector<MovedItem> PickedItems(const Postings& postings);

std::string FormatRecord(const MergeRecord& record);
std::optional<MergeRecord> ParseRecord(const std::string& line);

// Every record line of a file (lines starting "M "); missing file: none.
std::vector<MergeRecord> ReadRecords(const std::string& path);
void AppendRecord(const std::string& path, const MergeRecord& record);

}  // namespace kvrel
