/*
 * Builds the two filter lists from one shared reader, which expects a statement that returns a
 * column named Code first and the description second. The group query is fixed, while the code
 * query is assembled by TransCodeStatement from the chosen groups. Both keep to rows with Status 1
 * and leave the ordering to the database.
 */
#include "combine/TransCodes.h"

#include "platform/db/Recordset.h"
#include "platform/text/Cut.h"

namespace kv::dialogs {

namespace {

// A free query: the first column by the name "Code", the second by position 1.
std::vector<CodeRow> ReadCodeRows(CDatabase& db, const std::string& statement) {
    std::vector<CodeRow> rows;
    CRecordset rs(&db);
    rs.Open(CRecordset::snapshot, statement.c_str());
    if (rs.GetRecordCount() > 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::string code, descp;
            rs.GetFieldValue("Code", code);
            rs.GetFieldValue(short{1}, descp);
            rows.push_back({text::TrimRight(code), text::TrimRight(descp)});
        }
    }
    rs.Close();
    return rows;
}

}  // namespace

std::vector<CodeRow> ReadTransGroups(CDatabase& queryDb) {
    return ReadCodeRows(
        queryDb, "SELECT [Code],[Descp] FROM [dbo].[TRNGRP] WHERE TRNGRP.Status=1 ORDER BY [Code]");
}

std::string TransCodeStatement(const std::vector<std::string>& groupCodes) {
    std::string statement = "SELECT [Code],[Descp] FROM [dbo].[TRNCFG] WHERE TRNCFG.Status=1";
    // With no groups the condition is left out entirely, since an empty pair of brackets would not
    // be valid SQL.
    if (!groupCodes.empty()) {
        std::string groups;
        for (const std::string& code : groupCodes) {
            if (!groups.empty()) groups += " OR ";
            groups += "TRNCFG.TrnGroup=" + SqlLiteral(code);
        }
        // AND binds tighter than OR, so without the brackets the Status test would cover only the
        // first group and inactive codes of the others would be listed.
        statement += " AND (" + groups + ")";
    }
    return statement + " ORDER BY [Code]";
}

std::vector<CodeRow> ReadTransCodes(CDatabase& queryDb,
                                    const std::vector<std::string>& groupCodes) {
    return ReadCodeRows(queryDb, TransCodeStatement(groupCodes));
}

}  // namespace kv::dialogs
