#include "combine/ReversalPairing.h"

namespace kv::merge {

namespace {

// How well the copy's description names the original: 0 not at all, otherwise 1 and the length
// of the original's description start that begins it (an empty one begins every copy's).
std::size_t Naming(const ReversalPosting& copy, const ReversalPosting& original) {
    return copy.Refer.rfind(original.ReferStart, 0) == 0 ? original.ReferStart.size() + 1 : 0;
}

}  // namespace

bool Agrees(const ReversalPosting& copy, const ReversalPosting& original,
            const ReversalPosting* remainder) {
    if (original.GstAcct != copy.TxfrGstAcct || original.identity != copy.identity) return false;
    if (!remainder) return original.amounts == copy.amounts;
    if (remainder->identity != original.identity || remainder->place != original.place ||
        remainder->restored != copy.restored)
        return false;
    for (std::size_t a = 0; a < original.cents.size(); ++a) {
        const auto &o = original.cents[a], &c = copy.cents[a], &r = remainder->cents[a];
        if (!o || !c || !r || *c + *r != *o) return false;
    }
    return true;
}

std::vector<std::size_t> RemaindersOf(const std::vector<ReversalPosting>& copies,
                                      const std::vector<ReversalPosting>& remainders) {
    std::vector<std::size_t> of(copies.size(), kUnpaired);
    // Both lists merged in Serial order: a remainder takes the copy just before it.
    std::size_t c = 0;
    bool previousIsCopy = false;
    for (std::size_t r = 0; r < remainders.size(); ++r) {
        while (c < copies.size() && copies[c].Serial < remainders[r].Serial) {
            ++c;
            previousIsCopy = true;
        }
        if (previousIsCopy) of[c - 1] = r;
        previousIsCopy = false;
    }
    return of;
}

std::vector<std::size_t> PairCopies(const std::vector<ReversalPosting>& copies,
                                    const std::vector<ReversalPosting>& originals,
                                    const std::vector<const ReversalPosting*>& remainderOf) {
    std::vector<std::size_t> pairs(copies.size(), kUnpaired);
    std::vector<bool> taken(originals.size());
    // First by the descriptions, then in Serial order whatever the descriptions say.
    for (const bool byDescription : {true, false}) {
        for (std::size_t c = 0; c < copies.size(); ++c) {
            if (pairs[c] != kUnpaired) continue;
            std::size_t best = kUnpaired, bestNaming = 0;
            for (std::size_t o = 0; o < originals.size(); ++o) {
                if (taken[o] || !Agrees(copies[c], originals[o],
                                        remainderOf.empty() ? nullptr : remainderOf[c]))
                    continue;
                const std::size_t naming = byDescription ? Naming(copies[c], originals[o]) : 1;
                if (naming > bestNaming) {
                    best = o;
                    bestNaming = naming;
                }
            }
            if (best == kUnpaired) continue;
            taken[best] = true;
            pairs[c] = best;
        }
    }
    return pairs;
}

}  // namespace kv::merge
