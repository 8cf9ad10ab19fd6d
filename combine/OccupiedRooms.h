// OccupiedRooms: the rooms the room selection dialog offers, read without any widget: every
// room whose status code begins with "O" (occupied), ordered by room number as text, each as
// the Room table holds it (GBK, blanks kept).
//
// Errors: a database failure throws CDBException.
#pragma once

#include <string>
#include <vector>

#include "platform/db/Database.h"

namespace kv::dialogs {

// REQUIRES: queryDb open.
std::vector<std::string> ReadOccupiedRooms(CDatabase& queryDb);

}  // namespace kv::dialogs
