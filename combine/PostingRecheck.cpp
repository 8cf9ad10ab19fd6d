/*
 * Holds one table of columns, each with functions that render the listed value, the stored value
 * and an SQL literal. FirstDifference compares listed with stored text row by row, and
 * RecheckCondition joins the literals into a WHERE condition, so a column added to the table
 * enters both checks.
 */
#include "combine/PostingRecheck.h"

#include <optional>

#include "platform/db/Database.h"
#include "platform/text/Amount.h"
#include "platform/text/Cut.h"
#include "records/TransCheckTbl.h"

using kv::text::ReadAmount;
using kv::text::TrimRight;

namespace kv::merge {

namespace {

std::string Number(long long value) {
    return std::to_string(value);
}

// Cents of a whole-cent amount; a finer or non-finite one reads as no number of cents at all.
std::string CentsText(double amount) {
    // Comparing cents avoids differences in how an amount is written: 12.5 and 12.50 both give
    // "1250".
    const std::optional<long long> cents = kv::text::WholeCents(amount);
    return cents ? Number(*cents) : "not whole cents";
}

std::string AmountLiteral(double amount) {
    return kv::text::FormatAmount(amount);
}

// Both fields of one integer column, by member.
#define KV_INTEGER_COLUMN(column)                                             \
    RecheckColumn {                                                           \
        "[" #column "]", [](const TransItem& p) { return Number(p.column); }, \
            [](const CTransCheckTbl& r) { return Number(r.column); },         \
            [](const TransItem& p) { return Number(p.column); }               \
    }

// The order matters: FirstDifference reports the earliest differing entry, so a posting that is
// both settled and moved is reported as Settled. The macro uses one member name for both record
// types, so a column fits it only if TransItem and CTransCheckTbl name it alike. The lambdas
// capture nothing, which lets them convert to plain function pointers.
const RecheckColumn kColumns[] = {
    KV_INTEGER_COLUMN(Settled),
    KV_INTEGER_COLUMN(TransCode),
    {"[Amount]", [](const TransItem& p) { return CentsText(p.Amount); },
     [](const CTransCheckTbl& r) { return CentsText(ReadAmount(r.Amount)); },
     [](const TransItem& p) { return AmountLiteral(p.Amount); }},
    KV_INTEGER_COLUMN(Register),
    KV_INTEGER_COLUMN(GstAcct),
    KV_INTEGER_COLUMN(GrpAcct),
    KV_INTEGER_COLUMN(CompanyAcct),
    {"[Folio]", [](const TransItem& p) { return TrimRight(p.Folio); },
     [](const CTransCheckTbl& r) { return TrimRight(r.Folio); },
     [](const TransItem& p) { return SqlLiteral(TrimRight(p.Folio)); }},
};

#undef KV_INTEGER_COLUMN

}  // namespace

std::span<const RecheckColumn> RecheckColumns() {
    return kColumns;
}

// The pointer returned refers to the static table, so the caller must not free it.
const RecheckColumn* FirstDifference(const TransItem& listed, const CTransCheckTbl& row) {
    for (const RecheckColumn& c : kColumns)
        if (c.listed(listed) != c.stored(row)) return &c;
    return nullptr;
}

std::string RecheckCondition(const TransItem& listed) {
    std::string out;
    for (const RecheckColumn& c : kColumns) {
        if (!out.empty()) out += " and ";
        // Uses literal, not listed: an amount goes in as a decimal such as 12.50, where the
        // comparison form would be 1250.
        out += std::string(c.name) + "=" + c.literal(listed);
    }
    return out;
}

}  // namespace kv::merge
