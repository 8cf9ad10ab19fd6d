// TransCodes: the transaction groups (TRNGRP) and codes (TRNCFG) that the merge dialog offers as
// filters, read with free queries. Every value is trimmed of trailing blanks; the group codes
// of the item condition are written with SqlLiteral.
//
// Errors: a database failure throws CDBException.
#pragma once

#include <string>
#include <vector>

#include "platform/db/Database.h"

namespace kv::dialogs {

struct CodeRow {
    std::string Code;   // GBK, trailing blanks removed
    std::string Descp;  // GBK, trailing blanks removed
};

// The active groups, by code.
std::vector<CodeRow> ReadTransGroups(CDatabase& queryDb);

// The statement of the item list: the active codes, of the given groups when there are any
// (one condition per group, joined with OR in the given order), by code.
std::string TransCodeStatement(const std::vector<std::string>& groupCodes);

// The active codes of the given groups (every active code when none is given), by code.
std::vector<CodeRow> ReadTransCodes(CDatabase& queryDb, const std::vector<std::string>& groupCodes);

}  // namespace kv::dialogs
