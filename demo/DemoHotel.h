// The demo hotel: a small, consistent hotel to try the module on, the same every time it is
// made (the choices come from a fixed seed, so two runs give the same rows byte for byte).
//
// What it holds (business date 2024-05-20, postings from 2024-05-15 on):
//   - 80 rooms on eight floors, 201..810 and 1001..1210, so that 1001 sorts before 201; about
//     two thirds occupied ("OC"/"OD"), the rest vacant ("VC"/"VD");
//   - in-house guests (stays of status 4 or 32) with Chinese names, some with English names
//     only, some room-mates sharing a room; a guest who has checked out; the tour group
//     "夕阳红上海游" of twelve stays in 1001..1006, booked by a travel agent;
//   - companies and travel agents in TaMain, each with a folio A;
//   - transaction groups (room, food and beverage, telephone, laundry, minibar, sundries,
//     payments) and codes on both sides of 100, a few inactive ones;
//   - a few hundred open postings over several days on folios A and B, and postings that must
//     never be listed: settled at a mid-stay settlement, transferred earlier to a company,
//     voided, and those of the guest who has left;
//   - FOLIO and profile balances equal to the sum of each account's open postings (charges
//     minus credits), with earlier transfers in FOLIO Txfred.
//
// Texts are written as GBK (through HotelBuilder).
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/Database.h"

namespace kv::demo {

// What was made, for the summary the generator prints.
struct DemoFacts {
    int rooms = 0;
    int occupiedRooms = 0;
    int guests = 0;
    int inHouseStays = 0;
    int openPostings = 0;
    int closedPostings = 0;  // settled, transferred or void: never listed
    int32_t tourGroupAcct = 0;
    std::string tourGroupName;  // UTF-8
    std::string businessDate;   // YYYY-MM-DD
};

// Writes the demo hotel into the tables of db, in one transaction.
// REQUIRES: db is open and holds the hotel tables (schema/create-hotel) with no rooms yet.
// Throws std::runtime_error when the database already holds rooms, CDBException on a database
// failure (nothing is then written).
DemoFacts BuildDemoHotel(CDatabase& db);

}  // namespace kv::demo
