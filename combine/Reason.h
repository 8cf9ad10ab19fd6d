// The cashier's reasons for a failed merge: one line each (GBK), shown as the informative text
// of "合帐失败!". Separate from the technical text of MergeRun::LastError, which names rows by
// key for the trace; these name postings by room and description, accounts by room and name.
#pragma once

#include <initializer_list>
#include <string>

namespace kv::merge {

enum class Reason {
    PostingChanged,        // {1} room, {2} description, {3} amount
    PostingWithoutFolio,   // {1} room, {2} description
    PostingAmountDamaged,  // {1} room, {2} description, {3} the stored amount
    FolioMissing,          // {1} room, {2} name, {3} folio letter
    ProfileMissing,        // {1} room, {2} name
    TargetFolioMissing,    // {1} account, {2} name, {3} folio letter
    TargetProfileMissing,  // {1} account, {2} name
    NotWritten,            // a write the database reported as not done
    BalanceDamaged,        // a folio's or profile's amount reads as no finite number
    TotalsInvalid,
    OutcomeUnknown,            // {1} receipt numbers
    CommitLostNothingWritten,  // the check after a lost commit found none of the receipts
    DatabaseError,             // {1} the driver's line
    Unexpected,                // {1} what
    Cancelled,                 // the cashier pressed Cancel while the merge ran
};

// The reason's line with {1}, {2}, {3} replaced by args (GBK texts).
std::string ReasonText(Reason reason, std::initializer_list<std::string> args = {});

}  // namespace kv::merge
