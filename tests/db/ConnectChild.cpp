// A process of its own for one connection of the layer: connects with the connection string in
// argv[1], runs one query and one that the server refuses (a driver's log records what failed),
// disconnects. For what the drivers read once per process (psqlODBC's log settings). Exit
// status 0 when all of it went as planned.
#include <cstdio>

#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    try {
        CDatabase db;
        if (!db.OpenEx(argv[1])) return 1;
        CRecordset rs(&db);
        rs.Open(CRecordset::snapshot, "SELECT 1 AS one");
        rs.Close();
        try {
            db.ExecuteSQL("UPDATE kv_no_such_table SET kv_no_such_column = 1");
            return 1;
        } catch (const CDBException&) {
        }
        db.Close();
    } catch (const CDBException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
