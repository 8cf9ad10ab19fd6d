// What a merge needs of the host context and the merge dialog's lookups: the account the
// postings go to, the clerk and the business date.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/Time.h"

struct MergeTarget {
    int32_t TargetAcct = 0, TargetRegister = 0, TargetAcctType = 0;
    std::string TargetFolio, Clerk;  // GBK
    CTime BusinessDate;
    std::string TargetRoom, TargetName;  // from the dialog's construction, GBK
};
