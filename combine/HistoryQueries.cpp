/*
 * Turns merge receipts and the postings that name them into the rows of the history grids. A
 * target account or a business date becomes a filter on the receipts; a receipt read that way is
 * kept only when a posting outside its source account names it, and that posting supplies the
 * source's room and name. A separate query lists one receipt's postings and tells remainders from
 * copies by comparing accounts. The grid functions format either result without going back to the
 * database. Reads go through snapshots and nothing is written.
 */
#include "combine/HistoryQueries.h"

#include <algorithm>

#include "combine/PostingView.h"
#include "platform/text/Amount.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "platform/text/Gbk.h"
#include "records/Codes.h"
#include "records/ReceiptTbl.h"
#include "records/ReservationTbl.h"
#include "records/TransTbl.h"

namespace kv::dialogs {

namespace {

using kv::text::Format;
using kv::text::Trim;

// Date columns compared with literals in the form every backend reads as a date and time.
std::string DateLiteral(const CTime& t) {
    return SqlLiteral(t.Format("%Y-%m-%d %H:%M:%S"));
}

// Looks the room up by registration number and drops trailing blanks, because the merge stored
// TxfrRoom trimmed the same way. A stay that is not found gives an empty text, which the caller
// still puts into its filter.
std::string StayRoom(CDatabase& db, int32_t reg) {
    CReservationTbl rs(&db);
    rs.m_strFilter = Format("Register=%d", reg);
    rs.Open(CRecordset::snapshot);
    return rs.GetRecordCount() > 0 ? kv::text::TrimRight(rs.Room) : std::string();
}

// Builds the receipt filter. With wholeDay set, the account fields of target are ignored and only
// BusinessDate counts; otherwise the date is ignored. Only the guest case runs a query of its own,
// for the room.
std::string Condition(CDatabase& db, const HistoryTarget& target, bool wholeDay) {
    if (wholeDay) {
        const CTime& d = target.BusinessDate;
        const CTime next(d.GetYear(), d.GetMonth(), d.GetDay() + 1);
        const CTime day(d.GetYear(), d.GetMonth(), d.GetDay());
        // The range is half open, so a receipt date carrying a time of day still matches: for the
        // 5th it runs from the start of the 5th up to, but not including, the start of the 6th.
        return Format("Date>=%s and Date<%s", DateLiteral(day).c_str(), DateLiteral(next).c_str());
    }
    // The column holds the kind as an unsigned byte, so a kind of -1 has to be compared as 255;
    // the signed value would match no row.
    const int stored = static_cast<uint8_t>(target.AcctType);
    switch (target.AcctType) {
        case kv::codes::kGuestAccount:
            return Format("TxfrGstAcct=%d and TxfrAcctType=0 and TxfrRoom=%s", target.Acct,
                          SqlLiteral(StayRoom(db, target.Register)).c_str());
        case kv::codes::kGroupAccount:
            return Format("TxfrGrpAcct=%d and TxfrAcctType=1", target.Acct);
        default:
            // Several kinds share TxfrCompAcct, so the account number alone could match a receipt
            // of another kind; the stored kind keeps them apart.
            return Format("TxfrCompAcct=%d and TxfrAcctType=%d", target.Acct, stored);
    }
}

// The form the merge dialog's grid shows a date in, so that a receipt reads the same in both.
std::string DateText(const CTime& t) {
    return t.Format("%m/%d/%Y");
}

}  // namespace

std::vector<CombineEntry> ReadCombines(CDatabase& db, const HistoryTarget& target, bool wholeDay) {
    std::vector<CombineEntry> entries;
    {
        CReceiptTbl rs(&db);
        rs.m_strFilter = Condition(db, target, wholeDay);
        rs.Open(CRecordset::snapshot);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            CombineEntry e;
            e.Invoice = rs.Invoice;
            e.Date = rs.Date;
            e.Time = rs.Time;
            e.Clerk = rs.Clerk;
            e.SourceAcct = rs.GstAcct;
            e.Folio = rs.Folio;
            e.Amount = rs.Amount;
            // The reverse of the cast in Condition: a stored 255 becomes -1 again, so the
            // comparisons below and the grid see the merge's own kind.
            e.TargetKind = static_cast<int8_t>(rs.TxfrAcctType);
            // The merge fills in just the account column of the target's kind, so the kind must be
            // known before the account is read.
            e.TargetAcct = e.TargetKind == kv::codes::kGuestAccount   ? rs.TxfrGstAcct
                           : e.TargetKind == kv::codes::kGroupAccount ? rs.TxfrGrpAcct
                                                                      : rs.TxfrCompAcct;
            e.TargetRoom = rs.TxfrRoom;
            e.TargetFolio = rs.TxfrFolio;
            e.Canceled = rs.Canceled == kv::codes::kReceiptCanceled;
            e.CxlClk = rs.CxlClk;
            e.CxlDate = rs.CxlDate;
            e.CxlTime = rs.CxlTime;
            e.CxlReson = rs.CxlReson;
            entries.push_back(std::move(e));
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const CombineEntry& a, const CombineEntry& b) { return a.Invoice > b.Invoice; });
    // Only receipts that copies name are combines; the first copy names the source's room and
    // guest as the merge wrote them (a remainder, on the source guest, names none).
    std::vector<CombineEntry> combines;
    // One record set serves the whole loop: the first pass opens it, later passes run it again
    // with the next receipt's filter.
    CTransTbl copies(&db);
    for (CombineEntry& e : entries) {
        copies.m_strFilter = Format("TxfrReceipt=%d", e.Invoice);
        // Serial order makes the first row off the source account the earliest copy; a remainder's
        // serial follows that of its copy.
        copies.m_strSort = "Serial";
        if (copies.IsOpen())
            copies.Requery();
        else
            copies.Open(CRecordset::snapshot);
        if (copies.GetRecordCount() <= 0) continue;
        while (!copies.IsEOF() && copies.GstAcct == e.SourceAcct) copies.MoveNext();
        // Rows on the source account alone leave no copy to take the room and name from, so the
        // receipt is dropped.
        if (copies.IsEOF()) continue;
        // These texts were cut to their columns' widths when the copy was written, so a long guest
        // name may appear shortened.
        e.SourceRoom = copies.TxfrRoom;
        e.SourceName = copies.TxfrName;
        combines.push_back(std::move(e));
    }
    return combines;
}

std::vector<CombinePosting> ReadCombinePostings(CDatabase& db, int32_t invoice) {
    std::vector<CombinePosting> postings;
    // The receipt's source guest: its remainders are the rows on that account.
    int32_t source = 0;
    {
        CReceiptTbl receipt(&db);
        receipt.m_strFilter = Format("Invoice=%d", invoice);
        receipt.Open(CRecordset::snapshot);
        if (receipt.GetRecordCount() > 0) source = receipt.GstAcct;
    }
    CTransTbl rs(&db);
    rs.m_strFilter = Format("TxfrReceipt=%d", invoice);
    rs.m_strSort = "Serial";
    rs.Open(CRecordset::snapshot);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CombinePosting p;
        p.Serial = rs.Serial;
        p.TransCode = rs.TransCode;
        p.Refer = rs.Refer;
        p.Amount = rs.Amount;
        p.Date = rs.Date;
        p.Settled = rs.Settled;
        // When the receipt was not found, source stays 0 and no posting is marked as a remainder.
        p.Remainder = source != 0 && rs.GstAcct == source;
        postings.push_back(std::move(p));
    }
    return postings;
}

// The cells must stay in the order of the grid's columns. The last three are blank while the
// receipt is in force, whatever its cancel columns hold. The target reads as kind/account, so kind
// 1 with account 57 shows "1/57".
GridRow CombineGridRow(const CombineEntry& e) {
    static const std::string valid = kv::text::Gbk("有效"), reversed = kv::text::Gbk("已撤销");
    return {
        std::to_string(e.Invoice),
        DateText(e.Date),
        Trim(e.Time),
        Trim(e.Clerk),
        std::to_string(e.SourceAcct),
        Trim(e.SourceRoom),
        Trim(e.SourceName),
        Trim(e.Folio),
        kv::text::AmountText(kv::text::ReadAmount(e.Amount), false),
        Format("%d/%d", e.TargetKind, e.TargetAcct),
        e.Canceled ? reversed : valid,
        e.Canceled ? Trim(e.CxlClk) : std::string(),
        e.Canceled ? DateText(e.CxlDate) + " " + Trim(e.CxlTime) : std::string(),
        e.Canceled ? Trim(e.CxlReson) : std::string(),
    };
}

GridRow CombinePostingGridRow(const CombinePosting& p) {
    static const std::string remainder = kv::text::Gbk("拆分余额");
    return {
        std::to_string(p.TransCode),
        Trim(p.Refer),
        kv::text::AmountText(kv::text::ReadAmount(p.Amount), false),
        DateText(p.Date),
        !p.Remainder                    ? StatusText(p.Settled)
        : p.Settled == kv::codes::kOpen ? remainder
                                        : remainder + " " + StatusText(p.Settled),
    };
}

}  // namespace kv::dialogs
