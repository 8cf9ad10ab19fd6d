// The room text a cashier types in the room selection dialog, on its way into SQL: the merge
// dialog turns it into the IN list of the account set's filter (RoomCondition), and the record
// set sends that filter with its literals taken out as parameters. Whatever the text holds,
//   - the IN list is exactly one well-formed SQL literal per field (quotes doubled, broken GBK
//     and 0x80 replaced: StrictGbk), separated by single commas;
//   - the statement sent is the same text for every room text with that many fields: the rooms
//     travel only as parameters, each the field's text.
#include <cstdint>
#include <string>
#include <vector>

#include "combine/AccountSetBuilder.h"
#include "platform/db/Database.h"
#include "platform/db/Params.h"
#include "platform/db/RecordSql.h"
#include "platform/text/Format.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

// The filter the room merge gives CGstLogTbl (as combine/AccountSetBuilder.cpp writes it).
std::string RoomFilter(const std::string& rooms) {
    return kv::text::Format(
        "Reservation.GstAcct=GstProfile.Acct and (reservation.Status=4 or "
        "Reservation.status=32) and reservation.GstAcct<>%d and reservation.Room in(%s)",
        1001, rooms.c_str());
}

// The literals of a comma-separated list of SQL string literals; false when it is anything
// else.
bool ParseLiteralList(const std::string& list, std::vector<std::string>& values) {
    size_t i = 0;
    while (i < list.size()) {
        if (list[i] != '\'') return false;
        std::string value;
        ++i;
        for (;;) {
            if (i >= list.size()) return false;  // unterminated
            if (list[i] == '\'') {
                if (i + 1 < list.size() && list[i + 1] == '\'') {
                    value += '\'';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            value += list[i++];
        }
        values.push_back(value);
        if (i == list.size()) break;
        if (list[i] != ',' || i + 1 == list.size()) return false;
        ++i;
    }
    return true;
}

kv::db::Statement Select(CDatabase::Dialect dialect, const std::string& filter) {
    static int32_t acct = 0;
    static const std::vector<kv::db::Field> fields = {
        {"[dbo].[GstProfile].[Acct]", CFieldExchange::Kind::Long, &acct, 0, nullptr}};
    return kv::db::SelectStatement(dialect, fields, "[dbo].[GstProfile],[dbo].[Reservation]",
                                   filter, "Reservation.Room", false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int32_t count = -1;
    const std::string list = kv::dialogs::RoomCondition(text, count);

    // Fields are taken while n does not pass the text's length.
    std::vector<std::string> fields = kvfuzz::SplitFields(text);
    if (fields.size() > text.size()) fields.resize(text.size());
    kvfuzz::Require(count == static_cast<int32_t>(fields.size()), "one room per field", text);

    std::vector<std::string> values;
    kvfuzz::Require(ParseLiteralList(list, values), "a list of well-formed literals", list);
    kvfuzz::Require(values.size() == fields.size(), "one literal per field", list);
    for (size_t i = 0; i < fields.size(); ++i)
        kvfuzz::Require(values[i] == kv::db::StrictGbk(fields[i]), "each literal holds its field",
                        text);
    if (fields.empty()) return 0;  // the dialog runs no query for no rooms

    // The same statement as for plain rooms: only the parameters differ.
    std::string plain;
    for (size_t i = 0; i < fields.size(); ++i) plain += i ? ",'x'" : "'x'";
    for (CDatabase::Dialect dialect : {CDatabase::Dialect::PostgreSQL, CDatabase::Dialect::SQLite,
                                       CDatabase::Dialect::SqlServer}) {
        const kv::db::Statement sent = Select(dialect, RoomFilter(list));
        const kv::db::Statement reference = Select(dialect, RoomFilter(plain));
        kvfuzz::Require(sent.sql == reference.sql, "room texts cannot change the statement",
                        sent.sql);
        kvfuzz::Require(sent.params.size() == reference.params.size(), "one parameter per literal",
                        text);
        size_t room = 0;
        for (size_t p = 0; p < sent.params.size(); ++p) {
            const kv::db::Value& v = sent.params[p];
            kvfuzz::Require(v.kind == reference.params[p].kind, "parameter kinds", text);
            if (v.kind != kv::db::Value::Kind::Text) {
                kvfuzz::Require(v.integer == reference.params[p].integer,
                                "the numbers of the filter stay", text);
                continue;
            }
            kvfuzz::Require(room < values.size() && v.text == values[room++],
                            "each room is its own parameter", text);
        }
        kvfuzz::Require(room == values.size(), "every room is a parameter", text);
    }
    return 0;
}
