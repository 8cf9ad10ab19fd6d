// A test database with two small tables of our own (the hotel tables are not needed to test
// the record-set layer), a record class for each, and helpers to open connections.
//
//   ACCT    acct (key), balance numeric(12,2), name varchar(255), stamp timestamp,
//           kind smallint, note varchar(600) with the default 'n/a'
//   TICKET  serial (numbered by the database), acct, amount numeric(12,2), name varchar(255),
//           stamp timestamp
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "tests/support/TestDatabase.h"

class CAcctTbl : public CRecordset {
  public:
    explicit CAcctTbl(CDatabase* db) : CRecordset(db) {
        m_nFields = 6;
        m_nDefaultType = snapshot;
    }
    kv::db::NumberField<int32_t> Acct;
    kv::db::TextField Balance;
    kv::db::TextField Name;
    kv::db::DateField Stamp;
    kv::db::NumberField<uint8_t> Kind;
    kv::db::TextField Note;

    std::string GetDefaultSQL() override { return "[dbo].[ACCT]"; }
    void DoFieldExchange(CFieldExchange* pFX) override {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, "[Acct]", Acct);
        RFX_Text(pFX, "[Balance]", Balance);
        RFX_Text(pFX, "[Name]", Name);
        RFX_Date(pFX, "[Stamp]", Stamp);
        RFX_Byte(pFX, "[Kind]", Kind);
        RFX_Text(pFX, "[Note]", Note, 600);
    }
};

class CTicketTbl : public CRecordset {
  public:
    explicit CTicketTbl(CDatabase* db) : CRecordset(db) {
        m_nFields = 5;
        m_nDefaultType = snapshot;
        SetGeneratedKey();
    }
    kv::db::NumberField<int32_t> Serial;
    kv::db::NumberField<int> Acct;
    kv::db::TextField Amount;
    kv::db::TextField Name;
    kv::db::DateField Stamp;

    std::string GetDefaultSQL() override { return "[dbo].[TICKET]"; }
    void DoFieldExchange(CFieldExchange* pFX) override {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, "[Serial]", Serial);
        RFX_Int(pFX, "[Acct]", Acct);
        RFX_Text(pFX, "[Amount]", Amount);
        RFX_Text(pFX, "[Name]", Name);
        RFX_Date(pFX, "[Stamp]", Stamp);
    }
};

class DbTest : public ::testing::Test {
  protected:
    void SetUp() override;

    bool IsPostgres() const { return tdb_.backend() == kvtest::Backend::PostgreSQL; }
    // A new connection to the test database, opened as the module opens its own.
    std::unique_ptr<CDatabase> Connect(const std::string& extra = "");
    // Native statements in the backend's own dialect, with the names of our tables.
    void Native(const std::string& sql) { tdb_.Exec(sql); }
    std::string Scalar(const std::string& sql) { return tdb_.Scalar(sql); }
    void AddAcct(int acct, const std::string& balance, const std::string& name = "");
    std::string Table(const char* name) const;  // "dbo.acct" or "acct"

    kvtest::TestDatabase tdb_;
    std::unique_ptr<CDatabase> db_;
};
