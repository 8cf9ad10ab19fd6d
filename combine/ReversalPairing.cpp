#include "combine/ReversalPairing.h"

namespace kv::merge {

namespace {

// How well the copy's description names the original: 0 not at all, otherwise 1 and the length
// of the original's description start that begins it (an empty one begins every copy's).
std::size_t Naming(const ReversalPosting& copy, const ReversalPosting& original) {
    return copy.Refer.rfind(original.ReferStart, 0) == 0 ? original.ReferStart.size() + 1 : 0;
}

}  // namespace

bool Agrees(const ReversalPosting& copy, const ReversalPosting& original) {
    return original.GstAcct == copy.TxfrGstAcct && original.identity == copy.identity;
}

std::vector<std::size_t> PairCopies(const std::vector<ReversalPosting>& copies,
                                    const std::vector<ReversalPosting>& originals) {
    std::vector<std::size_t> pairs(copies.size(), kUnpaired);
    std::vector<bool> taken(originals.size());
    // First by the descriptions, then in Serial order whatever the descriptions say.
    for (const bool byDescription : {true, false}) {
        for (std::size_t c = 0; c < copies.size(); ++c) {
            if (pairs[c] != kUnpaired) continue;
            std::size_t best = kUnpaired, bestNaming = 0;
            for (std::size_t o = 0; o < originals.size(); ++o) {
                if (taken[o] || !Agrees(copies[c], originals[o])) continue;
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
