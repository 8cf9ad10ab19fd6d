// PostingLoader: the open postings of the account set, copied out of TRANS into Postings.
//
// One CTransTbl on queryDb, sorted by folio letter and then Serial, serves every account in turn:
// the first account opens it with "Register=%d and GstAcct=%d and settled=0", each later one
// replaces the filter and re-runs it. Postings therefore holds the unsettled postings account by
// account in AccountSet order, each account's postings by folio letter and, within a letter, by
// Serial.
//
// Errors: a database failure throws CDBException; Postings then holds what was read so far.
#pragma once

#include "combine/MergeAccount.h"
#include "combine/TransItem.h"
#include "combine/WorkProgress.h"
#include "platform/db/Database.h"

class CTransTbl;

namespace kv::dialogs {

// Frees Postings, starts it again with room for 200, and loads every account's open postings.
// An empty account set opens nothing. REQUIRES: queryDb open. progress, when given, hears of
// each account before it is read (accounts read of all, the account's room and name); the
// loading goes on whatever Step returns.
void LoadTrans(CDatabase& queryDb, const AccountSet& accounts, Postings& postings,
               WorkProgress* progress = nullptr);

// Copies the current row of rs into item, which is cleared first (Picked false). Texts take
// their fixed GBK widths (padded with blanks, cut without splitting a character); a date is
// "%m/%d/%Y", and a NULL date an empty text padded to its width. Amounts are read with atof.
void ReadTransItem(const CTransTbl& rs, TransItem& item);

}  // namespace kv::dialogs
