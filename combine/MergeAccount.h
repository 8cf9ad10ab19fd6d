// The source accounts of a merge: the guest stays whose open postings may be moved, in the
// order the merge dialog shows and loads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MergeAccount {
    int32_t Register = 0;  // the stay's registration number (Reservation Register)
    int32_t GstAcct = 0;   // the guest's account (GstProfile Acct)
    std::string Room;      // the stay's room, as read (GBK)
    std::string GstName;   // ChnName without trailing blanks, or EngName when that is empty;
                           // always empty in a group merge
};

using AccountSet = std::vector<MergeAccount>;
