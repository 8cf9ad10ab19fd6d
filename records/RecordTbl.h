// CRecordTbl<Derived>: what the record classes have in common, between CRecordset and each
// class. The class (CTransTbl, ...) provides
//   kTable          its table expression, the default SQL ("[dbo].[TRANS]");
//   kColumns        its column table, from its column list (RecordColumns.h);
//   kGeneratedKey   true when the database numbers its first column;
//   DoFieldExchange its columns in binding order, from the same list;
// and this base gives it the rest: the constructor (field count, snapshot as the default open
// type, the generated key), GetDefaultConnect and GetDefaultSQL.
#pragma once

#include <iterator>
#include <span>
#include <string>

#include "platform/db/Recordset.h"
#include "records/RecordColumns.h"

namespace kv::records {

template <class Derived>
class CRecordTbl : public CRecordset {
  public:
    // REQUIRES: pDatabase is not null and outlives the record set.
    explicit CRecordTbl(CDatabase* pDatabase) : CRecordset(pDatabase) {
        m_nFields = static_cast<int>(std::size(Derived::kColumns));
        m_nDefaultType = snapshot;
        if constexpr (Derived::kGeneratedKey) SetGeneratedKey();
    }

    // "ODBC;DSN=vantordb"; consulted only when a record set has no connection, which the module
    // never does.
    std::string GetDefaultConnect() override { return kDefaultConnect; }
    std::string GetDefaultSQL() override { return Derived::kTable; }

    static std::span<const ColumnInfo> Columns() { return Derived::kColumns; }
};

}  // namespace kv::records
