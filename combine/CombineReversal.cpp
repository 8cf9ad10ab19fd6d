// The reversal transaction of one merge receipt: check everything under the row locks, then
// write, then commit; any failure rolls the whole of it back.
#include "combine/CombineReversal.h"

#include <cmath>
#include <exception>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "combine/HistoryQueries.h"
#include "combine/KeyedWrite.h"
#include "combine/MergeText.h"
#include "combine/Reason.h"
#include "platform/db/ErrorText.h"
#include "platform/db/FieldExchange.h"
#include "platform/db/Fields.h"
#include "platform/db/Transaction.h"
#include "platform/text/Amount.h"
#include "platform/text/ClockText.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "platform/text/Gbk.h"
#include "platform/text/Trace.h"
#include "records/Codes.h"
#include "records/FolioTbl.h"
#include "records/GrpProfileTbl.h"
#include "records/GstProfileTbl.h"
#include "records/ReceiptTbl.h"
#include "records/TaMainTbl.h"
#include "records/TransTbl.h"

using kv::merge::AddTo;
using kv::merge::kNetEpsilon;
using kv::merge::Seek;
using kv::text::Format;
using kv::text::Gbk;
using kv::text::ReadAmount;
using kv::text::Trim;
using kv::text::TrimRight;

namespace {

using kv::codes::kOpen;
using kv::codes::kSettled;
using kv::codes::kTransferred;
using kv::codes::kVoided;

// The TRANS columns that do not say which original a copy was made from: the keys the
// database numbers, the five the merge rewrote on the original (the copy carries their old
// values: they are what the reversal restores), and the ones the merge set anew on the copy.
// Every other column is carried unchanged from original to copy and must still be equal.
constexpr std::string_view kNotCompared[] = {
    "[Serial]",       "[PosID]",                                           // numbered
    "[Settled]",      "[ReceiptNo]",    "[ReceiptDate]", "[ReceiptTime]",  // rewritten
    "[SettledClerk]",                                                      // on the source
    "[Date]",         "[Audit]",        "[Mark]",        "[TxfrGstAcct]",  // set on
    "[TxfrGrpAcct]",  "[TxfrCompAcct]", "[TxfrReceipt]", "[TxfrRoom]",     // the copy
    "[TxfrName]",     "[Refer]",        "[GstAcct]",     "[GrpAcct]",      //
    "[CompanyAcct]",  "[Register]",     "[Folio]",
};

bool Compared(const char* name) {
    for (std::string_view skipped : kNotCompared)
        if (skipped == name) return false;
    return true;
}

kv::records::ColumnKind KindOf(const char* name) {
    for (const kv::records::ColumnInfo& c : CTransTbl::kColumns)
        if (std::string_view(c.name) == name) return c.kind;
    return kv::records::ColumnKind::Text;
}

// The compared columns of a posting as texts that are equal exactly when the values are the
// same: amounts in cents, texts without surrounding blanks (the copy's Comment is trimmed),
// dates in seconds.
class IdentityVisitor : public CFieldExchange::Visitor {
  public:
    std::vector<std::string> values;
    void Field(int, const char* name, CFieldExchange::Kind kind, void* value, int,
               kv::db::FieldMark*) override {
        if (!Compared(name)) return;
        switch (kind) {
            case CFieldExchange::Kind::Long:
                values.push_back(std::to_string(*static_cast<int32_t*>(value)));
                break;
            case CFieldExchange::Kind::Int:
                values.push_back(std::to_string(*static_cast<int*>(value)));
                break;
            case CFieldExchange::Kind::Byte:
                values.push_back(std::to_string(*static_cast<uint8_t*>(value)));
                break;
            case CFieldExchange::Kind::Date: {
                const auto* t = static_cast<CTime*>(value);
                values.push_back(t->IsSet() ? std::to_string(t->GetTime()) : "-");
                break;
            }
            case CFieldExchange::Kind::Text: {
                const auto& text = *static_cast<std::string*>(value);
                if (KindOf(name) == kv::records::ColumnKind::Money)
                    values.push_back(std::to_string(std::llround(ReadAmount(text) * 100.0)));
                else
                    values.push_back(Trim(text));
                break;
            }
        }
    }
};

// What the reversal needs of one posting, read under its lock.
struct PostingRow {
    int32_t Serial = 0;
    int32_t TransCode = 0;
    std::string Amount;
    uint8_t Settled = 0;
    std::string Folio;
    int32_t GstAcct = 0, GrpAcct = 0, CompanyAcct = 0, TxfrGstAcct = 0;
    std::string Refer;       // trimmed
    std::string ReferStart;  // how a copy's description of this posting begins
    std::vector<std::string> identity;
    bool paired = false;       // an original: taken by a copy
    std::size_t original = 0;  // a copy: the index of its original
};

PostingRow ReadRow(CTransTbl& t) {
    PostingRow row;
    row.Serial = t.Serial;
    row.TransCode = t.TransCode;
    row.Amount = t.Amount;
    row.Settled = t.Settled;
    row.Folio = TrimRight(t.Folio);
    row.GstAcct = t.GstAcct;
    row.GrpAcct = t.GrpAcct;
    row.CompanyAcct = t.CompanyAcct;
    row.TxfrGstAcct = t.TxfrGstAcct;
    row.Refer = Trim(t.Refer);
    row.ReferStart = TrimRight(kv::text::CutBytes(row.Refer, kv::merge::kCopyReferBytes));
    IdentityVisitor identity;
    CFieldExchange fx(identity);
    t.DoFieldExchange(&fx);
    row.identity = std::move(identity.values);
    return row;
}

// Every row of a dynaset on filter, in Serial order; the layer locks them.
std::vector<PostingRow> ReadRows(CTransTbl& cursor, const std::string& filter) {
    std::vector<PostingRow> rows;
    cursor.m_strFilter = filter;
    cursor.m_strSort = "Serial";
    cursor.Requery();
    if (cursor.GetRecordCount() <= 0) return rows;
    for (cursor.MoveFirst(); !cursor.IsEOF(); cursor.MoveNext()) rows.push_back(ReadRow(cursor));
    return rows;
}

// Opens a record set as a dynaset on filter; true when it is on the (locked) row.
bool OpenOn(CRecordset& set, const std::string& filter) {
    set.m_strFilter = filter;
    set.Open(CRecordset::dynaset);
    return set.GetRecordCount() > 0;
}

std::string StateWord(uint8_t settled) {
    switch (settled) {
        case kSettled:
            return Gbk("已结帐");
        case kTransferred:
            return Gbk("已转出");
        case kVoided:
            return Gbk("已注销");
        default:
            return Format(Gbk("状态为 %d").c_str(), static_cast<int>(settled));
    }
}

// The account column of a posting on the target, by the target's kind.
int32_t TargetAccountOf(const PostingRow& row, int kind) {
    return kind == kv::codes::kGuestAccount   ? row.GstAcct
           : kind == kv::codes::kGroupAccount ? row.GrpAcct
                                              : row.CompanyAcct;
}

// Every TRANS column but the four a reversal gives an original back from its copy.
std::span<const std::string_view> NotRestored() {
    static const std::vector<std::string_view> names = [] {
        constexpr std::string_view kRestored[] = {"[ReceiptNo]", "[ReceiptDate]", "[ReceiptTime]",
                                                  "[SettledClerk]"};
        std::vector<std::string_view> all;
        for (const kv::records::ColumnInfo& c : CTransTbl::kColumns) {
            bool restored = false;
            for (std::string_view r : kRestored) restored = restored || r == c.name;
            if (!restored) all.push_back(c.name);
        }
        return all;
    }();
    return names;
}

// A posting as the cashier finds it in the history's posting list: its number, code,
// description and amount.
std::string Name(const PostingRow& row) {
    return Format(Gbk("帐目 %d (%d %s %s)").c_str(), row.Serial, row.TransCode, row.Refer.c_str(),
                  kv::text::FormatAmount(ReadAmount(row.Amount)).c_str());
}

}  // namespace

CombineReversal::CombineReversal(CDatabase& updateDb, const ReversalStamp& stamp)
    : updateDb_(updateDb), stamp_(stamp) {}

std::string CombineReversal::ReasonText(const std::string& reason) {
    std::size_t width = kv::records::kTextMax;
    for (const kv::records::ColumnInfo& c : CReceiptTbl::kColumns)
        if (std::string_view(c.member) == "CxlReson") width = static_cast<std::size_t>(c.maxLength);
    return TrimRight(kv::text::CutBytes(Trim(reason), width));
}

bool CombineReversal::Fail(const std::string& why) {
    if (lastError_.empty()) {
        lastError_ = why;
        kv::trace::Write("reversal failed: " + why + "\n");
    }
    return false;
}

bool CombineReversal::Execute(int32_t receiptNo) {
    lastError_.clear();
    clock_ = GetClockText();
    bool ok = false;
    bool commitLost = false;
    try {
        // A connection lost in an earlier failure is opened again first.
        updateDb_.ReopenIfLost();
        // Rolled back by the guard on every way out but the commit. The record sets of the
        // steps are closed when RunSteps returns or throws, before the transaction ends.
        kv::db::Transaction transaction(updateDb_);
        ok = RunSteps(receiptNo);
        if (ok) {
            try {
                transaction.Commit();
            } catch (const CDBException& e) {
                const auto category = e.GetCategory();
                if (category != CDBException::Category::ConnectionLost &&
                    category != CDBException::Category::TransactionUnknown)
                    throw;
                kv::trace::Write("reversal: the connection was lost during the commit: " +
                                 std::string(e.what()) + "\n");
                ok = false;
                commitLost = true;
            }
        }
    } catch (const CDBException& e) {
        kv::trace::Write("reversal: database error: " + std::string(e.what()) + "\n");
        ok = Fail(DbReason(e));
    } catch (const std::domain_error& e) {
        kv::trace::Write(std::string("reversal: ") + e.what() + "\n");
        ok = Fail(kv::merge::ReasonText(kv::merge::Reason::BalanceDamaged));
    } catch (const std::exception& e) {
        ok = Fail(Gbk("错误: ") + e.what());
    } catch (...) {
        ok = Fail(Gbk("未知错误"));
    }
    // The transaction went with its connection: whether the commit took effect is read on the
    // connection opened again.
    if (commitLost) ok = CheckLostCommit(receiptNo);
    return ok;
}

std::string CombineReversal::DbReason(const CDBException& error) {
    // Another workstation holding the rows, a lost server and the like in the cashier's words;
    // any other driver error as its first line.
    std::string reason = kv::db::CashierReason(error);
    if (reason.empty()) reason = Gbk("数据库错误: ") + kv::db::ErrorLine(error);
    return kv::text::CutBytes(reason, kv::db::kErrorLineBytes);
}

bool CombineReversal::CheckLostCommit(int32_t receiptNo) {
    try {
        updateDb_.Reopen();
        // Read under the receipt's row lock, which the lost transaction holds until the server
        // has ended it, so that what is read is final; the check writes nothing and its
        // transaction is rolled back.
        kv::db::Transaction check(updateDb_);
        CReceiptTbl receipt(&updateDb_);
        receipt.m_strFilter = Format("Invoice=%d", receiptNo);
        receipt.Open(CRecordset::dynaset);
        // This reversal's own stamps: another workstation's reversal is not ours.
        if (receipt.GetRecordCount() > 0 && receipt.Canceled == kv::codes::kReceiptCanceled &&
            Trim(receipt.CxlClk) == Trim(stamp_.Clerk) && Trim(receipt.CxlTime) == clock_ &&
            receipt.CxlDate == stamp_.BusinessDate &&
            receipt.CxlReson == ReasonText(stamp_.Reason)) {
            kv::trace::Printf(
                "reversal: the commit's reply was lost; receipt %d is cancelled: "
                "committed\n",
                receiptNo);
            return true;
        }
    } catch (const CDBException& e) {
        kv::trace::Write("reversal: after the lost commit: " + std::string(e.what()) + "\n");
        return Fail(
            Format(Gbk("提交时与数据库的连接断开, 无法确认收据 %d 是否已撤销").c_str(), receiptNo));
    }
    return Fail(Gbk("提交时与数据库的连接断开, 撤销没有生效"));
}

bool CombineReversal::RunSteps(int32_t receiptNo) {
    const std::string& clock = clock_;

    // The receipt first: two reversals of it wait for each other here.
    CReceiptTbl receipt(&updateDb_);
    receipt.m_strFilter = Format("Invoice=%d", receiptNo);
    receipt.Open(CRecordset::dynaset);
    if (receipt.GetRecordCount() <= 0)
        return Fail(Format(Gbk("收据 %d 不存在").c_str(), receiptNo));
    if (receipt.Canceled == kv::codes::kReceiptCanceled) {
        return Fail(Format(Gbk("收据 %d 已撤销 (%s %s %s)").c_str(), receiptNo,
                           Trim(receipt.CxlClk).c_str(), receipt.CxlDate.Format("%Y-%m-%d").c_str(),
                           Trim(receipt.CxlTime).c_str()));
    }
    // The target's kind as the merge wrote it into the byte column (-1 is stored as 255).
    const int kind = static_cast<int8_t>(receipt.TxfrAcctType);
    const int32_t target = kind == kv::codes::kGuestAccount   ? receipt.TxfrGstAcct
                           : kind == kv::codes::kGroupAccount ? receipt.TxfrGrpAcct
                                                              : receipt.TxfrCompAcct;

    CTransTbl cursor(&updateDb_);
    cursor.m_strFilter = "Serial=0";
    cursor.Open(CRecordset::dynaset);
    std::vector<PostingRow> copies = ReadRows(cursor, Format("TxfrReceipt=%d", receiptNo));
    if (copies.empty()) return Fail(Format(Gbk("收据 %d 没有合帐转入的帐目").c_str(), receiptNo));
    std::vector<PostingRow> originals =
        ReadRows(cursor, Format("ReceiptNo=%d and Settled=%d", receiptNo, kTransferred));
    std::vector<PostingRow> summaries = ReadRows(
        cursor, Format("ReceiptNo=%d and TransCode=%d", receiptNo, kv::codes::kSummaryTransCode));

    // Every copy still open on the target, each paired with its original. A copy is the
    // original's columns with the merge's own written over them, so the pair agrees in every
    // compared column (kNotCompared) and the copy names the original's account. Ties (postings
    // alike in every compared column, such as two equal room charges) are broken by the copy's
    // description, which begins with the original's own (kv::merge::CopyDescription), and then
    // by Serial order: copies and originals are taken in Serial order and each copy takes the
    // first unpaired original that agrees. Rows still alike after that differ at most in the
    // four restored columns.
    double debit = 0, credit = 0;
    const std::string targetFolio = copies.front().Folio;
    for (PostingRow& copy : copies) {
        if (copy.Settled != kOpen) {
            return Fail(Format(Gbk("%s %s, 不能撤销").c_str(), Name(copy).c_str(),
                               StateWord(copy.Settled).c_str()));
        }
        if (TargetAccountOf(copy, kind) != target || copy.Folio != targetFolio) {
            return Fail(Format(Gbk("%s 已不在目标帐户 %d 上").c_str(), Name(copy).c_str(), target));
        }
        // The agreeing original whose description begins the copy's at most length; the first
        // in Serial order among equals.
        bool found = false;
        std::size_t longest = 0;
        for (std::size_t i = 0; i < originals.size(); ++i) {
            const PostingRow& o = originals[i];
            if (o.paired || o.GstAcct != copy.TxfrGstAcct || o.identity != copy.identity) continue;
            const std::size_t length =
                copy.Refer.rfind(o.ReferStart, 0) == 0 ? o.ReferStart.size() + 1 : 0;
            if (!found || length > longest) {
                found = true;
                longest = length;
                copy.original = i;
            }
        }
        if (!found)
            return Fail(
                Format(Gbk("%s 的帐项或金额已改变, 或原帐目不在").c_str(), Name(copy).c_str()));
        originals[copy.original].paired = true;
        const double amount = ReadAmount(copy.Amount);
        if (!std::isfinite(amount))
            return Fail(Format(Gbk("%s 的金额不是数字").c_str(), Name(copy).c_str()));
        (kv::codes::IsCharge(copy.TransCode) ? debit : credit) += amount;
    }
    for (const PostingRow& o : originals) {
        if (!o.paired || o.GstAcct != static_cast<int32_t>(receipt.GstAcct)) {
            return Fail(Format(Gbk("原%s 没有对应的转入帐目").c_str(), Name(o).c_str()));
        }
    }
    for (const PostingRow& s : summaries) {
        if (s.Settled != kSettled) {
            return Fail(Format(Gbk("汇总%s %s, 不能撤销").c_str(), Name(s).c_str(),
                               StateWord(s.Settled).c_str()));
        }
    }
    const std::string sourceLetter = originals.front().Folio;
    const int32_t source = receipt.GstAcct;

    // Copies and summaries void.
    auto voidRow = [&](const PostingRow& row) {
        if (!Seek(cursor, Format("Serial=%d", row.Serial)))
            return Fail(Format(Gbk("帐目 %d 不在了").c_str(), row.Serial));
        cursor.Edit();
        cursor.Settled = kVoided;
        cursor.VoidDate = stamp_.BusinessDate;
        cursor.VoidTime = clock;
        cursor.VoidClerk = stamp_.Clerk;
        if (!cursor.Update()) return Fail(Format(Gbk("帐目 %d 没有注销").c_str(), row.Serial));
        return true;
    };
    for (const PostingRow& copy : copies)
        if (!voidRow(copy)) return false;
    for (const PostingRow& s : summaries)
        if (!voidRow(s)) return false;

    // Originals open again, with what their copies carry (a NULL stays NULL).
    CTransTbl copyRow(&updateDb_);
    copyRow.m_strFilter = "Serial=0";
    copyRow.Open(CRecordset::dynaset);
    for (const PostingRow& copy : copies) {
        const PostingRow* original = &originals[copy.original];
        if (!Seek(copyRow, Format("Serial=%d", copy.Serial)) ||
            !Seek(cursor, Format("Serial=%d", original->Serial)))
            return Fail(Format(Gbk("原%s 不在了").c_str(), Name(*original).c_str()));
        cursor.Edit();
        kv::db::AssignFields(cursor, copyRow, NotRestored());
        cursor.Settled = kOpen;
        if (!cursor.Update())
            return Fail(Format(Gbk("原%s 没有恢复").c_str(), Name(*original).c_str()));
    }

    // The source folio and profile: the inverse of what the batch did to them.
    const double net = debit - credit;
    CFolioTbl folio(&updateDb_);
    folio.m_strFilter = "Serial=0";
    folio.Open(CRecordset::dynaset);
    const std::string letter = SqlLiteral(Trim(sourceLetter));
    if (!Seek(folio, Format("GstAcct=%d and Code=%s", source, letter.c_str())))
        return Fail(Format(Gbk("帐户 %d 没有帐本 %s").c_str(), source, Trim(sourceLetter).c_str()));
    folio.Edit();
    AddTo(folio.Txfred, -net, /*keepBlanks=*/true);
    AddTo(folio.Balance, net);
    if (!folio.Update()) return Fail(Format(Gbk("帐户 %d 的帐本没有更新").c_str(), source));

    CGstProfileTbl profile(&updateDb_);
    profile.m_strFilter = "Acct=0";
    profile.Open(CRecordset::dynaset);
    if (std::fabs(net) > kNetEpsilon) {
        if (!Seek(profile, Format("Acct=%d", source)))
            return Fail(Format(Gbk("客人档案 %d 不存在").c_str(), source));
        profile.Edit();
        AddTo(profile.Debit, -net);
        AddTo(profile.Balance, net);
        profile.ChangeClerk = stamp_.Clerk;
        profile.ChangeDate = stamp_.BusinessDate;
        profile.ChangeTime = clock;
        if (!profile.Update()) return Fail(Format(Gbk("客人档案 %d 没有更新").c_str(), source));
    }

    // The target folio and profile.
    const std::string code = SqlLiteral(Trim(targetFolio));
    if (!Seek(folio, Format("%s=%d and Code=%s", kv::merge::FolioAccountColumn(kind), target,
                            code.c_str())))
        return Fail(
            Format(Gbk("目标帐户 %d 没有帐本 %s").c_str(), target, Trim(targetFolio).c_str()));
    folio.Edit();
    AddTo(folio.Credit, -credit);
    AddTo(folio.Debit, -debit);
    AddTo(folio.Balance, -net);
    if (!folio.Update()) return Fail(Format(Gbk("目标帐户 %d 的帐本没有更新").c_str(), target));

    if (debit != 0 || credit != 0) {
        if (kind == kv::codes::kGuestAccount) {
            if (!Seek(profile, Format("Acct=%d", target)))
                return Fail(Format(Gbk("目标客人档案 %d 不存在").c_str(), target));
            profile.Edit();
            AddTo(profile.Credit, -credit);
            AddTo(profile.Debit, -debit);
            AddTo(profile.Balance, -net);
            profile.ChangeClerk = stamp_.Clerk;
            profile.ChangeDate = stamp_.BusinessDate;
            profile.ChangeTime = clock;
            if (!profile.Update())
                return Fail(Format(Gbk("目标客人档案 %d 没有更新").c_str(), target));
        } else if (kind == kv::codes::kGroupAccount) {
            CGrpProfileTbl group(&updateDb_);
            if (!OpenOn(group, Format("Acct=%d", target)))
                return Fail(Format(Gbk("目标团体档案 %d 不存在").c_str(), target));
            group.Edit();
            AddTo(group.Charge, -debit);
            AddTo(group.Credit, -credit);
            AddTo(group.PostConstrain, debit - credit);
            AddTo(group.Balance, -net);
            group.ChgClerk = stamp_.Clerk;
            group.ChgDate = stamp_.BusinessDate;
            group.ChgTime = clock;
            if (!group.Update())
                return Fail(Format(Gbk("目标团体档案 %d 没有更新").c_str(), target));
        } else if (kind >= kv::codes::kCompanyAccount) {
            CTaMainTbl company(&updateDb_);
            if (!OpenOn(company, Format("Acct=%d", target)))
                return Fail(Format(Gbk("目标单位档案 %d 不存在").c_str(), target));
            company.Edit();
            AddTo(company.varcharge, -debit);
            AddTo(company.Credit, -credit);
            AddTo(company.Balance, -net);
            company.Chg_clerk = stamp_.Clerk;
            company.Chg_date = stamp_.BusinessDate;
            company.Chg_time = clock;
            if (!company.Update())
                return Fail(Format(Gbk("目标单位档案 %d 没有更新").c_str(), target));
        }
        // Negative kinds keep no profile.
    }

    receipt.Edit();
    receipt.Canceled = kv::codes::kReceiptCanceled;
    receipt.CxlClk = stamp_.Clerk;
    receipt.CxlDate = stamp_.BusinessDate;
    receipt.CxlTime = clock;
    receipt.CxlReson = ReasonText(stamp_.Reason);
    if (!receipt.Update()) return Fail(Format(Gbk("收据 %d 没有更新").c_str(), receiptNo));
    return true;
}
