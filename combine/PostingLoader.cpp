/*
 * Copies unsettled TRANS rows into the in-memory Postings that the dialog and the merge work on.
 * LoadTrans walks the account set with a single record set, changing its filter per account, and
 * hands each row to ReadTransItem, which converts it field by field. The small Set helpers turn
 * strings and dates into zero-terminated char arrays without overrunning them.
 */
#include "combine/PostingLoader.h"

#include <cstring>
#include <string_view>

#include "platform/text/Amount.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "records/TransTbl.h"

namespace kv::dialogs {

namespace {

// "%-Ns" of the text into a field of N bytes and its terminating zero.
template <std::size_t N>
void SetFixed(char (&field)[N], std::string_view value) {
    // N includes the terminating zero, so a field of 7 chars takes 6 bytes of text. The copy below
    // always reads N - 1 bytes and relies on the text being padded to that length.
    std::string fixed = text::FixedWidth(value, N - 1);
    std::memcpy(field, fixed.data(), N - 1);
    field[N - 1] = '\0';
}

// "%s" of the text, cut to the field: no padding.
template <std::size_t N>
void SetCut(char (&field)[N], std::string_view value) {
    // The cut text is at most N - 1 bytes, so the terminating zero always fits; it goes right
    // behind the text, wherever that ends.
    std::string cut = text::CutBytes(value, N - 1);
    std::memcpy(field, cut.data(), cut.size());
    field[cut.size()] = '\0';
}

template <std::size_t N>
void SetDate(char (&field)[N], const CTime& date) {
    SetFixed(field, date.Format("%m/%d/%Y"));  // "" when the column is NULL
}

}  // namespace

void ReadTransItem(const CTransTbl& rs, TransItem& item) {
    // Clearing the whole item first gives members that are not assigned below their defaults
    // instead of leftovers.
    item = TransItem{};
    item.Serial = rs.Serial;
    item.Register = rs.Register;
    item.GstAcct = rs.GstAcct;
    item.GrpAcct = rs.GrpAcct;
    item.CompanyAcct = rs.CompanyAcct;
    SetDate(item.Date, rs.Date);
    SetDate(item.MemoDate, rs.MemoDate);
    // The one text that is cut but not padded; code comparing or joining it must not count on a
    // fixed length.
    SetCut(item.Time, rs.Time);
    item.TransCode = rs.TransCode;
    item.SubTranCode = rs.SubTranCode;
    SetFixed(item.Room, rs.Room);
    SetFixed(item.Refer, rs.Refer);
    item.Persons = rs.Persons;
    item.Meal = rs.Meal;
    SetFixed(item.Folio, rs.Folio);
    SetFixed(item.ExCode, rs.ExCode);
    // The record holds amounts in a form that ReadAmount has to convert; the item carries them as
    // numbers.
    item.ExRate = text::ReadAmount(rs.ExRate);
    item.Discount = text::ReadAmount(rs.Discount);
    item.ForeignAmount = text::ReadAmount(rs.ForeignAmount);
    item.Amount = text::ReadAmount(rs.Amount);
    SetFixed(item.Comment, rs.Comment);
    item.ReceiptNo = rs.ReceiptNo;
    item.TxfrGstAcct = rs.TxfrGstAcct;
    item.TxfrGrpAcct = rs.TxfrGrpAcct;
    item.TxfrCompAcct = rs.TxfrCompAcct;
    SetDate(item.ReceiptDate, rs.ReceiptDate);
    SetFixed(item.ReceiptTime, rs.ReceiptTime);
    SetFixed(item.TxfrName, rs.TxfrName);
    SetFixed(item.TxfrRoom, rs.TxfrRoom);
    SetDate(item.VoidDate, rs.VoidDate);
    SetFixed(item.VoidTime, rs.VoidTime);
    SetFixed(item.VoidClerk, rs.VoidClerk);
    item.Settled = rs.Settled;
    item.Audit = rs.Audit;
    SetFixed(item.Clerk, rs.Clerk);
    item.Mark = rs.Mark;
    item.IsDeposit = rs.IsDeposit;
    item.History = rs.History;
    item.Picked = false;
    item.Selected = rs.Selected;
}

void LoadTrans(CDatabase& queryDb, const AccountSet& accounts, Postings& postings,
               WorkProgress* progress) {
    // Done before the check for an empty set, so that loading no accounts also discards the
    // postings of the previous load.
    postings.Reset();
    if (accounts.empty()) return;
    CTransTbl rs(&queryDb);
    // A total order: a merge writes the copies of a batch in the order of its postings, and the
    // reversal pairs them in Serial order (ReversalPairing.h).
    rs.m_strSort = "Folio, Serial";
    bool opened = false;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const MergeAccount& account = accounts[i];
        if (progress)
            progress->Step(i, accounts.size(),
                           text::Trim(account.Room) + " " + text::Trim(account.GstName));
        // Both keys are needed to name a stay. For register 12 and account 345 the filter reads
        // "Register=12 and GstAcct=345 and settled=0".
        rs.m_strFilter = text::Format("Register=%d and GstAcct=%d and settled=0", account.Register,
                                      account.GstAcct);
        // The filter takes effect only when the query runs, so it is set before either call. The
        // record set is opened once and requeried for each later account.
        if (opened) {
            rs.Requery();
        } else {
            rs.Open();
            opened = true;
        }
        if (rs.GetRecordCount() > 0) {
            // Add supplies the new slot and ReadTransItem fills it at once, so each row becomes
            // exactly one posting. An account without rows adds nothing.
            for (; !rs.IsEOF(); rs.MoveNext()) ReadTransItem(rs, postings.Add());
        }
    }
    rs.Close();
}

}  // namespace kv::dialogs
