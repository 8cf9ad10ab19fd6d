// One batch of a merge: the picked postings of one source account on one folio letter, moved
// under one new receipt, each rewritten as transferred and copied onto the target, closed on
// the source by one settled summary posting.
#include <cmath>
#include <string_view>
#include <vector>

#include "dialogs/MergeRun.h"
#include "dialogs/MergeText.h"
#include "dialogs/PostingRecheck.h"
#include "module/public.h"
#include "platform/db/Exception.h"
#include "platform/db/FieldExchange.h"
#include "platform/text/Amount.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "records/ReceiptTbl.h"
#include "records/TransTbl.h"

using kv::text::CutBytes;
using kv::text::Format;
using kv::text::FormatAmount;
using kv::text::ReadAmount;
using kv::text::Trim;
using kv::text::TrimRight;
using namespace kv::merge;

namespace {

// The columns a copy does not carry over: the key the database numbers, and PosID.
constexpr std::string_view kNotCopied[] = {"[Serial]", "[PosID]"};

// Collects the address and kind of every bound field of a record, in binding order.
class FieldList : public CFieldExchange::Visitor {
  public:
    struct Entry {
        const char* name;
        CFieldExchange::Kind kind;
        void* value;
    };
    std::vector<Entry> entries;
    void Field(int, const char* name, CFieldExchange::Kind kind, void* value, int) override {
        entries.push_back({name, kind, value});
    }
};

std::vector<FieldList::Entry> FieldsOf(CTransTbl& record) {
    FieldList list;
    CFieldExchange fx(list);
    record.DoFieldExchange(&fx);
    return std::move(list.entries);
}

void CopyField(CFieldExchange::Kind kind, void* to, const void* from) {
    switch (kind) {
        case CFieldExchange::Kind::Long:
            *static_cast<int32_t*>(to) = *static_cast<const int32_t*>(from);
            break;
        case CFieldExchange::Kind::Int:
            *static_cast<int*>(to) = *static_cast<const int*>(from);
            break;
        case CFieldExchange::Kind::Byte:
            *static_cast<uint8_t*>(to) = *static_cast<const uint8_t*>(from);
            break;
        case CFieldExchange::Kind::Date:
            *static_cast<CTime*>(to) = *static_cast<const CTime*>(from);
            break;
        case CFieldExchange::Kind::Text:
            *static_cast<std::string*>(to) = *static_cast<const std::string*>(from);
            break;
    }
}

bool IsCopied(const char* name) {
    for (std::string_view skipped : kNotCopied)
        if (skipped == name) return false;
    return true;
}

// The folio letter of a loaded posting, as the batch compares it.
std::string LetterOf(const TransItem& item) {
    return TrimRight(item.Folio);
}

}  // namespace

void MergeRun::CopyTransFields(CTransTbl& destination, const CTransTbl& source) {
    // DoFieldExchange only reports where the fields are; the source is read, never changed.
    std::vector<FieldList::Entry> to = FieldsOf(destination);
    std::vector<FieldList::Entry> from = FieldsOf(const_cast<CTransTbl&>(source));
    for (std::size_t i = 0; i < to.size() && i < from.size(); ++i)
        if (IsCopied(to[i].name)) CopyField(to[i].kind, to[i].value, from[i].value);
}

void MergeRun::FillCombRow(CTransTbl& cursor, double amount, int32_t receiptNo, int accountIndex,
                           const std::string& letter) {
    const MergeAccount& account = accounts_[static_cast<std::size_t>(accountIndex)];
    const std::string amountText = FormatAmount(amount);
    cursor.Register = account.Register;
    cursor.GstAcct = account.GstAcct;
    cursor.GrpAcct = -1;
    cursor.CompanyAcct = -1;
    cursor.Date = target_.BusinessDate;
    cursor.MemoDate = target_.BusinessDate;
    cursor.ReceiptDate = target_.BusinessDate;
    cursor.Time = GetClockText();
    cursor.ReceiptTime = TrimRight(GetClockText());
    cursor.TransCode = kSummaryTransCode;
    cursor.Room = Trim(target_.TargetRoom);
    cursor.Refer = kv::merge::SummaryDescription(target_.TargetAcctType, target_.TargetRoom,
                                                 target_.TargetName);
    cursor.Folio = TrimRight(letter);
    cursor.Amount = amountText;
    cursor.ForeignAmount = amountText;
    cursor.MemoAmount = amountText;
    cursor.ExCode = "";
    cursor.ExRate = "1";
    cursor.Discount = "0";
    cursor.Comment = kv::merge::kSummaryComment;
    cursor.ReceiptNo = receiptNo;
    cursor.Settled = kSettled;
    cursor.Clerk = TrimRight(target_.Clerk);
    cursor.SettledClerk = TrimRight(target_.Clerk);
    cursor.Mark = kMergeMark;
    cursor.Persons = -1;
    cursor.Meal = -1;
}

BatchResult MergeRun::MergeFolioBatch(int accountIndex, double& debit, double& credit,
                                      std::string& letter) {
    debit = 0;
    credit = 0;
    letter.clear();
    if (accountIndex < 0 || static_cast<std::size_t>(accountIndex) >= accounts_.size())
        return kBatchNone;
    try {
        return MoveBatch(accountIndex, debit, credit, letter);
    } catch (const CDBException& e) {
        DbFail("moving a batch", e);
        return kBatchFailed;
    }
}

BatchResult MergeRun::MoveBatch(int accountIndex, double& debit, double& credit,
                                std::string& letter) {
    MergeAccount& account = accounts_[static_cast<std::size_t>(accountIndex)];
    CTransTbl cursor(&updateDb_);
    cursor.m_strFilter = "Serial=0";
    cursor.Open(CRecordset::dynaset);
    CReceiptTbl receipt(&updateDb_);
    receipt.Open(CRecordset::dynaset);
    // Holds one posting's values between its rewrite and its copy; never opened.
    CTransTbl scratch(&queryDb_);

    BatchResult result = kBatchNone;
    int32_t receiptNo = -1;
    bool more = false;
    bool ok = true;
    for (TransItem& p : postings_) {
        if (!p.Picked || p.Register != account.Register || p.GstAcct != account.GstAcct) continue;
        if (letter.empty()) {
            // The first picked posting opens the batch and names its folio and receipt.
            result = kBatchLast;
            letter = LetterOf(p);
            if (letter.empty()) {
                Fail(Format("posting %d of account %d has no folio letter", p.Serial,
                            account.GstAcct));
                return kBatchFailed;
            }
            receipt.AddNew();
            receipt.Date = target_.BusinessDate;
            receipt.Time = GetClockText();
            receipt.Clerk = target_.Clerk;
            receipt.Amount = "10";  // provisional, until the batch's net amount is known
            receipt.Folio = letter;
            if (!receipt.Update()) {
                ok = Fail("the new receipt was not added");
                break;
            }
            // The layer positions on the row just added, whatever other workstations added.
            receipt.MoveLast();
            receiptNo = receipt.Invoice;
            if (receiptNo <= 0) {
                ok = Fail(Format("the new receipt has no number (%d)", receiptNo));
                break;
            }
        } else if (LetterOf(p) != letter) {
            more = true;
            result = kBatchMore;
            continue;  // left for a later batch
        }

        // atof reads "NaN" and "inf" too; no such value may reach a balance.
        if (!std::isfinite(p.Amount)) {
            ok = Fail(Format("posting %d has no finite amount", p.Serial));
            break;
        }
        // The hotel keeps two decimals: a finer amount is damage, and its rounding would make
        // the two sides of the merge differ.
        if (!kv::text::IsWholeCents(p.Amount)) {
            ok = Fail(
                Format("posting %d has an amount finer than a cent (%.6f)", p.Serial, p.Amount));
            break;
        }
        if (IsCharge(p.TransCode))
            debit += p.Amount;
        else
            credit += p.Amount;

        // Rewrite. The dynaset locks the row for the rest of the transaction; a posting that
        // another workstation moved or settled since it was listed must not move again.
        cursor.m_strFilter = Format("Serial=%d", p.Serial);
        cursor.Requery();
        if (cursor.GetRecordCount() <= 0) {
            ok = Fail(Format("posting %d is gone", p.Serial));
            break;
        }
        cursor.MoveFirst();
        if (cursor.Settled != kOpen) {
            ok = Fail(Format("posting %d is no longer open (state %d)", p.Serial,
                             static_cast<int>(cursor.Settled)));
            break;
        }
        // The batch's sums and the balances come from the listed posting, the copy carries the
        // row: both must still be the same money on the same folio of the same account.
        if (const kv::merge::RecheckColumn* changed = kv::merge::FirstDifference(p, cursor)) {
            ok = Fail(
                Format("posting %d changed since it was listed (%s)", p.Serial, changed->name));
            break;
        }
        cursor.Edit();
        CopyTransFields(scratch, cursor);
        cursor.Settled = kTransferred;
        cursor.ReceiptNo = receiptNo;
        cursor.ReceiptDate = target_.BusinessDate;
        cursor.ReceiptTime = GetClockText();
        cursor.SettledClerk = target_.Clerk;
        if (!cursor.Update()) {
            ok = Fail(Format("posting %d was not rewritten", p.Serial));
            break;
        }

        // Copy on the target.
        cursor.AddNew();
        CopyTransFields(cursor, scratch);
        cursor.Date = target_.BusinessDate;
        cursor.Audit = kCopyAudit;
        cursor.Mark = kMergeMark;
        cursor.TxfrGstAcct = account.GstAcct;
        cursor.TxfrGrpAcct = -1;
        cursor.TxfrCompAcct = -1;
        cursor.TxfrReceipt = receiptNo;
        account.Room = Trim(account.Room);
        account.GstName = Trim(account.GstName);
        cursor.TxfrRoom = Trim(CutBytes(account.Room, kv::merge::kTxfrRoomBytes));
        cursor.TxfrName = Trim(CutBytes(account.GstName, kv::merge::kTxfrNameBytes));
        cursor.Refer = kv::merge::CopyDescription(scratch.Refer, account.Room, account.GstName);
        cursor.Comment = Trim(scratch.Comment);
        cursor.GstAcct = -1;
        cursor.GrpAcct = -1;
        cursor.CompanyAcct = -1;
        cursor.Register = -1;
        switch (target_.TargetAcctType) {
            case kGuestAccount:
                cursor.GstAcct = target_.TargetAcct;
                cursor.Register = target_.TargetRegister;
                break;
            case kGroupAccount:
                cursor.GrpAcct = target_.TargetAcct;
                break;
            default:
                cursor.CompanyAcct = target_.TargetAcct;
                break;
        }
        cursor.Folio = kv::merge::TargetFolioCode(target_.TargetFolio);
        if (!cursor.Update()) {
            ok = Fail(Format("the copy of posting %d was not added", p.Serial));
            break;
        }
        p.Picked = false;
    }
    if (!ok) result = kBatchFailed;

    const bool moved = result == kBatchLast || result == kBatchMore;
    if (moved && receiptNo > 0) {
        cursor.AddNew();
        FillCombRow(cursor, debit - credit, receiptNo, accountIndex, letter);
        if (!cursor.Update()) {
            ok = Fail(Format("the summary of receipt %d was not added", receiptNo));
            result = kBatchFailed;
        }
    }
    if (moved && receiptNo > 0 && ok) {
        receipt.Edit();
        receipt.GstAcct = account.GstAcct;
        receipt.Date = target_.BusinessDate;
        receipt.Time = GetClockText();
        receipt.Clerk = target_.Clerk;
        receipt.Amount = FormatAmount(debit - credit);
        receipt.Folio = letter;
        receipt.CityLedger = 0;
        receipt.TxfrFolio = kv::merge::TargetFolioCode(target_.TargetFolio);
        switch (target_.TargetAcctType) {
            case kGuestAccount:
                receipt.TxfrGstAcct = target_.TargetAcct;
                receipt.TxfrRoom = TrimRight(target_.TargetRoom);
                break;
            case kGroupAccount:
                receipt.TxfrGrpAcct = target_.TargetAcct;
                break;
            default:
                receipt.TxfrCompAcct = target_.TargetAcct;
                break;
        }
        receipt.TxfrAcctType = static_cast<uint8_t>(target_.TargetAcctType);
        if (!receipt.Update()) {
            ok = Fail(Format("receipt %d was not completed", receiptNo));
            result = kBatchFailed;
        }
    }
    if (more && ok) result = kBatchMore;
    return result;
}
