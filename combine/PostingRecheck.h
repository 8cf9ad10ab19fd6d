// The re-check of a listed posting inside the merge transaction: the columns that must still
// hold what the dialog listed before the posting may move. Besides its state, code and amount,
// every column that decides where the posting's money is booked (the stay, the guest, group and
// company accounts, the folio letter): a posting that another workstation moved to another folio
// or account since it was listed must fail the batch, or the merge would take it off a folio
// that no longer carries it.
//
// One table for every way of re-checking: the per-row comparison with the locked row, and the
// condition a set-based statement puts in its WHERE.
#pragma once

#include <span>
#include <string>

#include "combine/TransItem.h"

class CTransCheckTbl;

namespace kv::merge {

struct RecheckColumn {
    const char* name;  // the TRANS column, bracketed as the statements name it
    // The value as the dialog listed it and as the row holds it now, in one comparable form:
    // integers in decimal, the folio letter without trailing blanks, an amount in whole cents
    // (a stored amount finer than a cent never equals a listed one).
    std::string (*listed)(const TransItem&);
    std::string (*stored)(const CTransCheckTbl&);
    // The listed value as an SQL literal for "name = literal".
    std::string (*literal)(const TransItem&);
};

// Settled, TransCode, Amount, Register, GstAcct, GrpAcct, CompanyAcct, Folio.
std::span<const RecheckColumn> RecheckColumns();

// The first column in which the row differs from the listed posting; nullptr when none does.
const RecheckColumn* FirstDifference(const TransItem& listed, const CTransCheckTbl& row);

// "[Settled]=0 and [TransCode]=101 and ..." over every re-checked column: the rows that still
// hold what was listed.
std::string RecheckCondition(const TransItem& listed);

}  // namespace kv::merge
