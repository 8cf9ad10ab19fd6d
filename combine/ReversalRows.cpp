#include "combine/ReversalRows.h"

#include <optional>
#include <utility>

#include "combine/MergeText.h"
#include "platform/db/FieldExchange.h"
#include "platform/text/Amount.h"
#include "platform/text/Cut.h"
#include "records/TransTbl.h"

namespace kv::merge {

namespace {

using kv::text::ReadAmount;
using kv::text::Trim;
using kv::text::TrimRight;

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

// The amounts a split shares between its copy and its remainder, in this order.
constexpr std::string_view kSplitAmounts[] = {"[Amount]", "[ForeignAmount]", "[MemoAmount]"};
// Of the columns not compared, those a remainder keeps as its original has them: the ones the
// merge sets anew on a copy (but the receipt, which names the merge on the remainder).
constexpr std::string_view kPlace[] = {
    "[Date]",         "[Audit]",       "[Mark]",     "[TxfrGstAcct]", "[TxfrGrpAcct]",
    "[TxfrCompAcct]", "[TxfrRoom]",    "[TxfrName]", "[Refer]",       "[GstAcct]",
    "[GrpAcct]",      "[CompanyAcct]", "[Register]", "[Folio]",
};
// The columns a reversal gives the original back from its copy, which a remainder carries too.
constexpr std::string_view kRestored[] = {"[ReceiptNo]", "[ReceiptDate]", "[ReceiptTime]",
                                          "[SettledClerk]"};

template <std::size_t N>
bool In(const std::string_view (&names)[N], const char* name) {
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

bool Compared(const char* name) {
    return !In(kNotCompared, name);
}

kv::records::ColumnKind KindOf(const char* name) {
    for (const kv::records::ColumnInfo& c : CTransTbl::kColumns)
        if (std::string_view(c.name) == name) return c.kind;
    return kv::records::ColumnKind::Text;
}

// The columns of a posting as texts that are equal exactly when the values are the same:
// amounts in cents, texts without surrounding blanks (the copy's Comment is trimmed), dates in
// seconds; sorted into the compared ones, the split's amounts, the place and the restored ones.
class IdentityVisitor : public CFieldExchange::Visitor {
  public:
    explicit IdentityVisitor(ReversalPosting& row) : row_(row) {}
    void Field(int, const char* name, CFieldExchange::Kind kind, void* value, int,
               kv::db::FieldMark*) override {
        for (std::size_t a = 0; a < std::size(kSplitAmounts); ++a)
            if (kSplitAmounts[a] == name) {
                const auto& text = *static_cast<std::string*>(value);
                row_.cents[a] = kv::text::WholeCents(ReadAmount(text));
                row_.amounts[a] = row_.cents[a] ? std::to_string(*row_.cents[a]) : "~" + Trim(text);
                return;
            }
        std::vector<std::string>* to = Compared(name)        ? &row_.identity
                                       : In(kPlace, name)    ? &row_.place
                                       : In(kRestored, name) ? &row_.restored
                                                             : nullptr;
        if (to) to->push_back(Text(name, kind, value));
    }

  private:
    static std::string Text(const char* name, CFieldExchange::Kind kind, void* value) {
        switch (kind) {
            case CFieldExchange::Kind::Long:
                return std::to_string(*static_cast<int32_t*>(value));
            case CFieldExchange::Kind::Int:
                return std::to_string(*static_cast<int*>(value));
            case CFieldExchange::Kind::Byte:
                return std::to_string(*static_cast<uint8_t*>(value));
            case CFieldExchange::Kind::Date: {
                const auto* t = static_cast<CTime*>(value);
                return t->IsSet() ? std::to_string(t->GetTime()) : "-";
            }
            case CFieldExchange::Kind::Text: {
                const auto& text = *static_cast<std::string*>(value);
                if (KindOf(name) == kv::records::ColumnKind::Money) {
                    // Cents, or the text itself for an amount that is not whole cents.
                    const std::optional<long long> cents = kv::text::WholeCents(ReadAmount(text));
                    return cents ? std::to_string(*cents) : "~" + Trim(text);
                }
                return Trim(text);
            }
        }
        return {};
    }
    ReversalPosting& row_;
};

}  // namespace

ReversalPosting ReadReversalPosting(CTransTbl& t) {
    ReversalPosting row;
    row.Serial = t.Serial;
    row.TransCode = t.TransCode;
    row.Amount = t.Amount;
    row.ForeignAmount = t.ForeignAmount;
    row.MemoAmount = t.MemoAmount;
    row.Settled = t.Settled;
    row.ReceiptNo = t.ReceiptNo;
    row.Folio = TrimRight(t.Folio);
    row.Register = t.Register;
    row.GstAcct = t.GstAcct;
    row.GrpAcct = t.GrpAcct;
    row.CompanyAcct = t.CompanyAcct;
    row.TxfrGstAcct = t.TxfrGstAcct;
    row.Refer = Trim(t.Refer);
    row.ReferStart = TrimRight(kv::text::CutBytes(row.Refer, kv::merge::kCopyReferBytes));
    IdentityVisitor identity(row);
    CFieldExchange fx(identity);
    t.DoFieldExchange(&fx);
    return row;
}

std::vector<ReversalPosting> ReadReversalPostings(CTransTbl& cursor, const std::string& filter) {
    std::vector<ReversalPosting> rows;
    cursor.m_strFilter = filter;
    cursor.m_strSort = "Serial";
    cursor.Requery();
    if (cursor.GetRecordCount() <= 0) return rows;
    for (cursor.MoveFirst(); !cursor.IsEOF(); cursor.MoveNext())
        rows.push_back(ReadReversalPosting(cursor));
    return rows;
}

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

}  // namespace kv::merge
