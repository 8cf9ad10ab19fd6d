#include "combine/ReversalPairing.h"

namespace kv::merge {

std::vector<std::size_t> PairCopies(const std::vector<ReversalPosting>& copies,
                                    const std::vector<ReversalPosting>& originals) {
    std::vector<std::size_t> pairs;
    std::vector<bool> taken(originals.size());
    for (const ReversalPosting& copy : copies) {
        // The agreeing original whose description begins the copy's at most length; the first
        // in Serial order among equals.
        std::size_t best = kUnpaired, longest = 0;
        for (std::size_t i = 0; i < originals.size(); ++i) {
            const ReversalPosting& o = originals[i];
            if (taken[i] || o.GstAcct != copy.TxfrGstAcct || o.identity != copy.identity) continue;
            const std::size_t length =
                copy.Refer.rfind(o.ReferStart, 0) == 0 ? o.ReferStart.size() + 1 : 0;
            if (best == kUnpaired || length > longest) {
                best = i;
                longest = length;
            }
        }
        if (best != kUnpaired) taken[best] = true;
        pairs.push_back(best);
    }
    return pairs;
}

}  // namespace kv::merge
