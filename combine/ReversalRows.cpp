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
                if (KindOf(name) == kv::records::ColumnKind::Money) {
                    // Cents, or the text itself for an amount that is not whole cents.
                    const std::optional<long long> cents = kv::text::WholeCents(ReadAmount(text));
                    values.push_back(cents ? std::to_string(*cents) : "~" + Trim(text));
                } else
                    values.push_back(Trim(text));
                break;
            }
        }
    }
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
    IdentityVisitor identity;
    CFieldExchange fx(identity);
    t.DoFieldExchange(&fx);
    row.identity = std::move(identity.values);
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
