/*
 * Builds the test schema in the backend's own dialect and then opens the connection under test, in
 * that order, so record sets find their tables. Table and AddAcct spell native SQL to match the
 * names created here.
 */
#include "tests/db/DbFixture.h"

namespace {

// AUTOINCREMENT keeps SQLite from giving a deleted ticket's serial to a later row.
const char* kSqliteTables = R"(
CREATE TABLE acct(acct integer primary key, balance numeric(12,2) default 0,
                  name varchar(255) default '', stamp timestamp, kind smallint default 0,
                  note varchar(600) default 'n/a');
CREATE TABLE ticket(serial INTEGER PRIMARY KEY AUTOINCREMENT, acct integer not null default 0,
                    amount numeric(12,2) default 0, name varchar(255) default '',
                    stamp timestamp);
)";

// Raising client_min_messages to warning silences the notice that IF NOT EXISTS gives when the
// schema is already there.
const char* kPostgresTables = R"(
SET client_min_messages = warning;
CREATE SCHEMA IF NOT EXISTS dbo;
CREATE TABLE dbo.acct(acct integer primary key, balance numeric(12,2) default 0,
                      name varchar(255) default '', stamp timestamp, kind smallint default 0,
                      note varchar(600) default 'n/a');
CREATE TABLE dbo.ticket(serial serial primary key, acct integer not null default 0,
                        amount numeric(12,2) default 0, name varchar(255) default '',
                        stamp timestamp);
)";

}  // namespace

void DbTest::SetUp() {
    Native(IsPostgres() ? kPostgresTables : kSqliteTables);
    db_ = Connect();
}

std::unique_ptr<CDatabase> DbTest::Connect(const std::string& extra) {
    auto db = std::make_unique<CDatabase>();
    // The login timeout has to be set before OpenEx, which is the call it limits.
    db->SetLoginTimeout(120);
    db->OpenEx("ODBC;" + tdb_.ConnectString() + extra, CDatabase::noOdbcDialog);
    db->SetQueryTimeout(300);
    return db;
}

std::string DbTest::Table(const char* name) const {
    return IsPostgres() ? std::string("dbo.") + name : std::string(name);
}

void DbTest::AddAcct(int acct, const std::string& balance, const std::string& name) {
    // The balance goes in unquoted, so it must be a valid SQL number such as 100.00; only the name
    // is quoted.
    Native("INSERT INTO " + Table("acct") + "(acct, balance, name) VALUES (" +
           std::to_string(acct) + ", " + balance + ", " + SqlLiteral(name) + ")");
}
