// The shape of a condition: its text with the literals taken out. Filters such as "Serial=123"
// and "GstAcct=5 and Code='A'" differ from run to run only in their literals; replacing every
// string literal and plain integer by a parameter marker lets one prepared statement serve
// every run of the same shape.
#pragma once

#include <string>
#include <vector>

#include "platform/db/Params.h"

namespace kv::db {

struct Shaped {
    std::string sql;            // with '?' where the literals were
    std::vector<Value> params;  // the literals, in order
};

// Decimal numbers ("12.50") stay in the text (their type would change as parameters), as do
// names, comments and quoted names. A condition that already holds a '?' is returned
// unchanged with no parameters.
Shaped ExtractLiterals(const std::string& sql);

}  // namespace kv::db
