// AccountSetBuilder: the merge dialog's first database reading, before its window exists. The
// room text chosen in the room selection dialog becomes the account set (the guest stays whose
// open postings may be combined), the room list the room tree shows, and the room and name of
// the target account.
//
// Two ways in, chosen by the room text:
//   room merge   comma-separated room numbers: the in-house guests (stay status 4 or 32) of
//                those rooms, ordered by room; with a guest target its own stays are left out;
//   group merge  kGroupMarker: every stay of the group TargetAcct, whatever its state; the room
//                list becomes the distinct rooms of those stays, each followed by a comma.
//
// Every room number and group code placed into a statement is written with SqlLiteral, so a
// quote inside a room text is matched literally.
//
// All reads run on queryDb. Errors: a database failure throws CDBException; no row found only
// leaves the value empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "combine/MergeAccount.h"
#include "module/HostContext.h"
#include "platform/db/Database.h"

namespace kv::dialogs {

// The room text that stands for every member of the target group.
inline constexpr const char* kGroupMarker = "##########";

struct MergeScope {
    AccountSet Accounts;     // in the order the tree shows and the postings are loaded
    std::string RoomList;    // rooms of the tree, comma-separated (GBK)
    int32_t RoomCount = 0;   // fields of RoomList the tree reads
    std::string TargetRoom;  // room of the target guest's stay (guest target, room merge)
    std::string TargetName;  // name of the target account
};

// A guest's name as the merge shows it: ChnName without trailing blanks, or EngName unchanged
// when that leaves nothing.
std::string GuestName(const std::string& chnName, const std::string& engName);

// The name of the target account as the merge dialog shows it, by the kind's profile: a guest's
// GstProfile (GuestName), a group's GrpProfile Name, any other kind's TaMain TaName; empty when
// the profile is not there. REQUIRES: queryDb open.
std::string TargetName(CDatabase& queryDb, int32_t kind, int32_t acct);

// The rooms of a room text as an SQL list ('101','102'), one literal per field, the fields
// taken while n does not exceed the text's length (so "101," gives two, the second empty).
// roomCount receives the number of fields taken.
std::string RoomCondition(const std::string& roomText, int32_t& roomCount);

// REQUIRES: queryDb open. host: TargetAcct, TargetRegister and TargetAcctType are read.
MergeScope BuildMergeScope(CDatabase& queryDb, const HostContext& host,
                           const std::string& roomText);

// The rooms a cashier typed (GBK): separated by commas, full-width commas (，), ideographic commas
// (、) and line breaks, each without the blanks around it (ASCII white space and the ideographic
// space), empty ones and repeats left out, in the order typed.
std::vector<std::string> TypedRooms(const std::string& typed);
// rooms joined by ",", as the room selection hands them over.
std::string JoinRooms(const std::vector<std::string>& rooms);

// The rooms, of those given, in which the room merge's account set (the in-house stays, a guest
// target's own left out) finds no stay, in the order given. REQUIRES: queryDb open. A database
// error throws CDBException.
std::vector<std::string> RoomsWithoutStay(CDatabase& queryDb, const HostContext& host,
                                          const std::vector<std::string>& rooms);

}  // namespace kv::dialogs
