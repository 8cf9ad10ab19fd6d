/*
 * Checks and computes splits in whole cents, so that comparisons and remainders are exact. Typed
 * text passes through ParseCents, is turned to the stored sign and is tested by IsPartOf before
 * ReadSplitEntry accepts it. On the way out, SplitPartOf decides whether a posting is split at
 * all, and the moved amount and the prompt text both follow its answer. Pieces then divides the
 * columns, with ProportionalCents doing the rounding.
 */
#include "combine/SplitPart.h"

#include "platform/text/Amount.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "platform/text/Gbk.h"
#include "records/Codes.h"

namespace kv::merge {

namespace {

// A shown amount (a credit negated) from the stored one, and back: the same turn both ways.
long long Shown(long long cents, const TransItem& posting) {
    return kv::codes::IsCharge(posting.TransCode) ? cents : -cents;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

long long SplitPartOf(const TransItem& p) {
    if (p.Part == 0) return 0;
    const std::optional<long long> whole = kv::text::WholeCents(p.Amount);
    // A part equal to the whole amount counts as no split. If the amount is not whole cents there
    // is nothing to compare with, and the part stands.
    return whole && *whole == p.Part ? 0 : p.Part;
}

std::optional<long long> MovedCents(const TransItem& p) {
    if (const long long part = SplitPartOf(p)) return part;
    return kv::text::WholeCents(p.Amount);
}

double MovedAmount(const TransItem& p) {
    const long long part = SplitPartOf(p);
    return part ? static_cast<double>(part) / 100.0 : p.Amount;
}

bool IsPartOf(long long part, long long amountCents) {
    if (part == 0 || amountCents == 0) return false;
    // With the signs equal, the bound depends on the side of zero: for an amount of -5000, a part
    // of -2000 passes and -6000 does not.
    if ((part < 0) != (amountCents < 0)) return false;
    return part < 0 ? part >= amountCents : part <= amountCents;
}

std::optional<long long> ParseCents(const std::string& typed) {
    std::size_t i = 0, end = typed.size();
    while (i < end && IsBlank(typed[i])) ++i;
    while (end > i && IsBlank(typed[end - 1])) --end;
    bool negative = false;
    if (i < end && (typed[i] == '-' || typed[i] == '+')) negative = typed[i++] == '-';
    long long cents = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < end; ++i) {
        const char c = typed[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        ++digits;
        if (point && ++decimals > 2) {
            // A decimal beyond the cents must be 0: a fraction of a cent is no amount.
            if (c != '0') return std::nullopt;
            continue;
        }
        // Before the point, one more digit and the two decimals can still multiply cents by 1000,
        // so a larger value must end above the limit. Stopping here also keeps the multiplication
        // below from overflowing on long input.
        if (!point && cents > kv::text::kMaxExactCents / 1000) return std::nullopt;
        cents = cents * 10 + (c - '0');
    }
    if (digits == 0) return std::nullopt;
    // Fills up missing decimals: "12.5" arrives as 125 with one decimal and becomes 1250, "12"
    // becomes 1200.
    for (; decimals < 2; ++decimals) cents *= 10;
    if (cents > kv::text::kMaxExactCents) return std::nullopt;
    return negative ? -cents : cents;
}

SplitEntry ReadSplitEntry(const std::string& typed, const TransItem& posting) {
    const std::optional<long long> amount = kv::text::WholeCents(posting.Amount);
    const std::optional<long long> shown = ParseCents(typed);
    if (!amount || !shown) return {};
    // A payment stored as 500.00 is shown as -500.00, so typing -200 gives 20000 and fits, while
    // 200 gives -20000 and is refused for its sign.
    const long long part = Shown(*shown, posting);  // back to the stored sign
    if (!IsPartOf(part, *amount)) return {};
    // The whole amount is accepted with part 0, so callers must test accepted, not part, to
    // recognise a refusal.
    return {true, part == *amount ? 0 : part};
}

std::string SplitPromptText(const TransItem& posting) {
    if (const long long part = SplitPartOf(posting))
        return kv::text::FormatCents(Shown(part, posting));
    return kv::text::FormatAmount(kv::codes::IsCharge(posting.TransCode) ? posting.Amount
                                                                         : -posting.Amount);
}

// Shows the full amount even when a part is already held, unlike SplitPromptText.
std::string SplitPostingText(const TransItem& posting) {
    return kv::text::Format(
        kv::text::Gbk("帐项 %d  %s  金额 %s").c_str(), posting.TransCode,
        kv::text::Trim(posting.Refer).c_str(),
        kv::text::FormatAmount(kv::codes::IsCharge(posting.TransCode) ? posting.Amount
                                                                      : -posting.Amount)
            .c_str());
}

long long ProportionalCents(long long cents, long long part, long long whole) {
    // 15 digits times 15 digits: exact in 128 bits.
    const __int128 product = static_cast<__int128>(cents) * part;
    const bool negative = (product < 0) != (whole < 0);
    const __int128 n = product < 0 ? -product : product;
    const __int128 d = whole < 0 ? -static_cast<__int128>(whole) : whole;
    // Half away from zero: n / d rounded up exactly when the remainder is at least half of d.
    const __int128 q = n / d, r = n % d;
    // Doubling r avoids a fraction: 5 * 1 / 2 leaves q = 2 and r = 1, and 2 >= 2 rounds up to 3;
    // for -5 the result is -3.
    const __int128 magnitude = 2 * r >= d ? q + 1 : q;
    return static_cast<long long>(negative ? -magnitude : magnitude);
}

SplitPieces Pieces(long long amountCents, long long part, std::optional<long long> foreign,
                   std::optional<long long> memo) {
    SplitPieces p;
    p.amount = part;
    p.remainderAmount = amountCents - part;
    if (foreign) {
        p.foreign = ProportionalCents(*foreign, part, amountCents);
        // Subtracted, not rounded on its own: 1001 halved gives 501 here and 500 for the rest,
        // where rounding both would add up to 1002.
        p.remainderForeign = *foreign - *p.foreign;
    }
    if (memo) {
        p.memo = ProportionalCents(*memo, part, amountCents);
        p.remainderMemo = *memo - *p.memo;
    }
    return p;
}

}  // namespace kv::merge
