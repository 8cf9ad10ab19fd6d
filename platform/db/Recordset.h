// CRecordset: the result of one query on one CDatabase, with a current row, as the
// framework's ODBC classes give it.
//
// A record class derives from CRecordset, binds one member per column in DoFieldExchange
// (RFX_* routines, FieldExchange.h) and names its table in GetDefaultSQL. The statement it
// runs is  SELECT <bound columns> FROM <GetDefaultSQL()> [WHERE m_strFilter] [ORDER BY m_strSort],
// translated to the connection's dialect. A plain CRecordset (no bound columns) is opened on
// a whole SELECT text (a free query) and read with GetFieldValue.
//
// Open types:
//   snapshot  the rows as they were when the statement ran; read-only.
//   dynaset   used for writing: Edit, AddNew, Update. Inside a transaction of its connection,
//             the rows a dynaset's statement returns are locked against other connections
//             until commit or rollback (PostgreSQL FOR UPDATE, SQL Server UPDLOCK, SQLite the
//             write transaction of BeginTrans). A dynaset runs its statement only when a row is
//             first needed (a move, IsEOF, GetRecordCount, a field read), so a set opened over a
//             whole table only to add rows never reads or locks the table.
//
// Row key: the first bound column identifies a row (Serial, Acct, Invoice in this module).
// Edit's Update runs UPDATE <table> SET <fields written> WHERE <key> = <the row's key>. When the
// record class calls SetGeneratedKey(), the database numbers that column: AddNew's Update
// leaves it out and the layer obtains the new row's key from the database (SQLite
// last_insert_rowid, PostgreSQL RETURNING, SQL Server SCOPE_IDENTITY), without reading the
// table; MoveLast right after such an addition positions on the row just added (read back by
// its key, defaults included), whatever other connections have added meanwhile.
//
// Writes: the members are the field values of FieldValues.h, which note each assignment.
// AddNew sets every field to its constructor value; Edit sets the current row's values aside.
// Both clear the marks, as does moving to a row. Update writes the fields FieldsToWrite
// (Fields.h) names: after AddNew every field the caller assigned, whatever its value (0, -1,
// "", a date), and no other, so a column never assigned takes the database's default; after
// Edit every field assigned a value that differs from the row as read, a column read as NULL
// differing from any value, and never a field left alone. A field changed without being
// assigned (through a std::string& to a text field) is written when its value differs. Update
// returns true when one row was written, false when no row changed (the row is gone, or the
// statement changed nothing); a driver error throws. After Update the set's current row holds
// the written values, and its other columns their values as read.
//
// Statements are prepared once and reused: a re-run whose filter has the same shape (the same
// text once every number and string literal is taken out) binds the new literals as
// parameters of the statement already prepared, and an update or addition of the same set of
// fields reuses its prepared statement.
//
// Rows: the statement's rows are read whole when it runs and the cursor is closed at once, so
// a set holds no cursor or lock of its own between calls (the row locks of a dynaset are its
// transaction's). Moving past the end or before the beginning stays there (IsEOF, IsBOF).
// A move, Requery or Close ends an Edit or AddNew without writing.
//
// More on writing: an Edit whose fields are all unchanged writes nothing and succeeds when the
// row is still there. A text longer than its field's maximum is written cut to the maximum,
// never inside a two-byte character. Writing needs one table (not a list of tables), bound
// columns, and neither the readOnly option nor a read-only connection.
//
// Errors: every failure throws CDBException (Exception.h). Update's false is not a failure.
// Misuse (Update without Edit or AddNew, Edit without a current row, reading a field of no
// row) throws CDBException with SQLSTATE HY010.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/FieldExchange.h"
#include "platform/db/Time.h"

class CRecordset {
  public:
    enum OpenType : unsigned {
        dynaset = 0,
        snapshot = 1,
        forwardOnly = 3,
    };
    static constexpr unsigned AFX_DB_USE_DEFAULT_TYPE = 0xFFFFFFFF;
    enum : unsigned { none = 0, readOnly = 0x4, appendOnly = 0x8 };

    // REQUIRES: db is not null and outlives the record set.
    explicit CRecordset(CDatabase* db);
    virtual ~CRecordset();  // Close()
    CRecordset(const CRecordset&) = delete;
    CRecordset& operator=(const CRecordset&) = delete;

    // Assigned before Open or Requery: the WHERE and ORDER BY parts of the next statement.
    std::string m_strFilter;
    std::string m_strSort;

    // Number of bound columns; set by the record class's constructor.
    int m_nFields = 0;
    // Open type used when Open is given AFX_DB_USE_DEFAULT_TYPE.
    unsigned m_nDefaultType = snapshot;
    CDatabase* m_pDatabase;

    virtual std::string GetDefaultConnect();  // "ODBC;DSN=vantordb"
    virtual std::string GetDefaultSQL();      // table expression; "" for a plain record set
    virtual void DoFieldExchange(CFieldExchange* pFX);

    // Runs the statement and positions on the first row, if any. sql: a whole SELECT text
    // (free query), or null for the record class's own statement. Returns true; throws on
    // failure.
    bool Open(unsigned openType = AFX_DB_USE_DEFAULT_TYPE, const char* sql = nullptr,
              unsigned options = none);
    // Runs the statement again with the current m_strFilter and m_strSort, positioned on the
    // first row. REQUIRES: IsOpen().
    bool Requery();
    void Close();
    bool IsOpen() const;

    // Rows seen so far, as the framework counts them: after Open or Requery 1 when there is a
    // row and 0 when there is none; MoveNext and MoveLast raise it.
    long GetRecordCount();
    bool IsEOF();
    bool IsBOF();
    void MoveFirst();
    void MoveNext();
    void MovePrev();
    void MoveLast();

    // Free queries: a column of the current row as text, by name (case-insensitive) or by
    // position from 0. A NULL reads as "". Unknown name or position throws.
    void GetFieldValue(const char* name, std::string& value);
    void GetFieldValue(short index, std::string& value);

    void AddNew();
    void Edit();
    bool Update();
    void CancelUpdate();

    // Moves to row n of the rows read (1 for the first), as the framework's
    // SetAbsolutePosition does for n >= 1; past the last row the set is at its end (IsEOF).
    void SetAbsolutePosition(long n);

    // Set-based writes: many rows of the record class in few statements, each of at most
    // kMaxSetRows rows (SQL Server's limit for a VALUES list, and a bound on the re-check's
    // CASE, which each row runs through) within the dialect's parameter limit.
    static constexpr size_t kMaxSetRows = 1000;
    //
    // QueueNew, after AddNew and assigning fields, keeps the row for WriteQueued instead of
    // writing it: the same fields Update would write after this AddNew. It ends the AddNew (the
    // members keep the values assigned). QueuedCount: the rows kept.
    void QueueNew();
    size_t QueuedCount() const;
    // Adds the rows kept, in the order they were queued: consecutive rows that write the same
    // fields go together into multi-row INSERTs (the runs QueueCopy below describes), each
    // statement shape prepared once. The database
    // numbers a generated key in that order; the keys are not read back (MoveLast does not go
    // to these rows). Returns the number of rows the database reports added, which the caller
    // compares with QueuedCount(). The queue is empty afterwards, also when this throws.
    long WriteQueued();
    // UPDATE <table> SET <columns> = the members' current values WHERE <key> IN (keys), chunked
    // as WriteQueued is: rows by key without reading them. columns name bound fields
    // (bracketed or bare), never the generated key. Returns the number of rows changed. Ends an
    // Edit or AddNew.
    long UpdateKeys(const std::vector<long long>& keys, const std::vector<std::string>& columns);
    // Rewrites the rows read by the last Open or Requery (a dynaset's locked rows): UPDATE
    // <table> SET <columns> = the members' current values WHERE <key> IN (their keys), each row
    // only while its `unchanged` columns still hold the values read (a NULL read must still be
    // NULL). columns and unchanged name bound fields as UpdateKeys's columns do. Chunked as
    // WriteQueued is; returns the number of rows changed, fewer than the rows read when a row has
    // gone or changed since. Ends an Edit or AddNew; the rows read keep the values read.
    long UpdateRowsRead(const std::vector<std::string>& columns,
                        const std::vector<std::string>& unchanged);

    // Set-based writes that span many rows of different values (a whole merge's rows in a
    // few statements, each at most kMaxSetRows rows within the parameter limit):
    //
    // QueueCopy, after AddNew and assigning the copy's changes, keeps a row to add that takes
    // every bound column but the key and the columns named in notCopied from the row whose key
    // is sourceKey, as that row is when WriteQueued's statement reads it, and each field
    // assigned since AddNew as assigned (a NULL read stays NULL). It ends the AddNew.
    // WriteQueued adds rows kept by QueueNew and QueueCopy in the order kept; the database
    // numbers a generated key in that order. Consecutive given rows that write the same fields
    // keep the multi-row INSERT ... VALUES when they are the whole queue or fill a statement;
    // every other run of kept rows (copies, and given rows among them or of different fields)
    // goes into INSERT ... SELECT ... ORDER BY statements (a copy reads its source row in
    // the statement; a kept row's columns that it does not write, and that the statement
    // writes for other rows, take the column's default as the table declares it, read once from
    // the database's catalog). A copy whose source row is gone adds no row: the count tells.
    void QueueCopy(long long sourceKey, const std::vector<std::string>& notCopied);
    // As WriteQueued, for rows kept by QueueNew only, of a record class whose key the database
    // numbers: also returns the keys the database gave them, in the order kept (PostgreSQL and
    // SQLite INSERT ... RETURNING, SQL Server OUTPUT). Throws CDBException (HY010) when the
    // queue holds a copy or the class has no generated key. The queue is empty afterwards.
    // One key per row kept: when a statement's keys cannot be matched to its rows (not one
    // positive key per row), writing stops after it and the vector is shorter than the rows
    // kept, which the caller takes as a failure (its transaction still holds what was added).
    // SQLite: sqliteodbc hands back no RETURNING rows, so each statement's keys are the
    // consecutive numbers ending at last_insert_rowid(), once its row count is the rows sent.
    std::vector<long long> WriteQueuedKeys();
    //
    // Rows changed one by one, written together. QueueRowUpdate keeps the current row of the
    // rows read (after Edit on it, or on the current row): its key, its values as read, and
    // the fields to write with their values now: `columns` (bracketed or bare names, never the
    // generated key) when given, else what Update would write after this Edit (FieldsToWrite).
    // It ends the Edit. QueueKeyUpdate keeps a row by key without reading it: its key and the
    // members' values now of `columns`. UpdateQueued writes every kept row, each only while its
    // `unchanged` columns still hold its values as read (rows kept by QueueRowUpdate; a NULL
    // read must still be NULL): consecutive kept rows that write the same columns go together,
    // a column whose value is the same in every row of a statement is written (and compared)
    // once, the others come as a list of values joined on the key; a key kept again starts a
    // new statement, so that its later values win as they would row by row (a row kept by
    // QueueRowUpdate goes by its key as read). Returns the rows changed;
    // a row kept with no field to write counts as changed without a statement. The queue is
    // empty afterwards, also when this throws.
    void QueueRowUpdate(const std::vector<std::string>& columns = {});
    void QueueKeyUpdate(long long key, const std::vector<std::string>& columns);
    size_t QueuedUpdateCount() const;
    long UpdateQueued(const std::vector<std::string>& unchanged = {});

    // Record classes whose key column the database numbers call this in their constructor.
    void SetGeneratedKey() { m_bGeneratedKey = true; }
    bool HasGeneratedKey() const { return m_bGeneratedKey; }

    struct Impl;

  private:
    bool m_bGeneratedKey = false;
    std::unique_ptr<Impl> impl_;
};
