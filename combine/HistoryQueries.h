// HistoryQueries: what the history dialog "合帐记录" lists, read without any widget: the
// combines (one per merge receipt) whose target is an account, or every combine of a business
// date, and the moved postings of one combine as they are now on the target.
//
// A receipt is a combine when postings name it in TxfrReceipt (the copies a merge wrote, and
// the remainders of the postings it split, which stay on the receipt's source guest);
// other receipts of the RECEIPT table are left out. The target is matched as the merge wrote
// it: a guest by TxfrGstAcct and the stay's room (TxfrRoom), a group by TxfrGrpAcct, a
// company, travel agent or special account by TxfrCompAcct, each with TxfrAcctType as the
// merge stored the kind (a byte: -1 is 255).
//
// All reads run on the given connection (the module's QueryDb); a database failure throws
// CDBException.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Time.h"

namespace kv::dialogs {

struct HistoryTarget {
    int32_t Acct = 0, Register = 0, AcctType = 0;
    CTime BusinessDate;
};

struct CombineEntry {
    int32_t Invoice = 0;
    CTime Date;
    std::string Time, Clerk;  // GBK, as stored
    int32_t SourceAcct = 0;
    std::string SourceRoom, SourceName;  // from the copies (TxfrRoom, TxfrName)
    std::string Folio, Amount;           // the source folio letter and the receipt's amount
    int TargetKind = 0;                  // the byte read back as the merge's kind
    int32_t TargetAcct = 0;
    std::string TargetRoom, TargetFolio;  // TxfrRoom (a guest's), TxfrFolio, as stored
    bool Canceled = false;
    std::string CxlClk, CxlTime, CxlReson;
    CTime CxlDate;
};

struct CombinePosting {
    int32_t Serial = 0;
    int32_t TransCode = 0;
    std::string Refer, Amount;
    CTime Date;
    uint8_t Settled = 0;
    bool Remainder = false;  // a split's remainder, on the source
};

// Newest first (by receipt number). wholeDay: every combine whose receipt date is the
// business date, whatever its target; otherwise those whose target is `target`.
std::vector<CombineEntry> ReadCombines(CDatabase& db, const HistoryTarget& target, bool wholeDay);

// The copies of receipt `invoice` and the remainders of its split postings, in the order they
// were written (a remainder right after its copy).
std::vector<CombinePosting> ReadCombinePostings(CDatabase& db, int32_t invoice);

// Grid rows (GBK texts, one per column of the grids of the history template).
using GridRow = std::vector<std::string>;
GridRow CombineGridRow(const CombineEntry& entry);
// A remainder's state reads "拆分余额", followed by its state when it is no longer open.
GridRow CombinePostingGridRow(const CombinePosting& posting);

}  // namespace kv::dialogs
