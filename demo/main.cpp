// kolvisar-demo-hotel: fills an empty hotel database (create-hotel) with the demo hotel.
//
//   kolvisar-demo-hotel --sqlite FILE     the SQLite database FILE, through sqliteodbc
//   kolvisar-demo-hotel --connect STRING  any ODBC connection string ("DSN=hotel-pg")
//   kolvisar-demo-hotel --sqlite-driver   prints the path of the sqliteodbc driver, for odbc.ini
//
// Exit status 0 when written, 1 when the database refused, 2 on bad usage.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "demo/DemoHotel.h"
#include "platform/db/Database.h"

namespace {

// The create-hotel to name: the installed one beside this program (share/kolvisar/ beside
// bin/), otherwise the source tree's.
std::string CreateHotel() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", error);
    const std::filesystem::path tool =
        (self.parent_path() / KOLVISAR_PROGRAM_TO_CREATE_HOTEL).lexically_normal();
    if (!error && access(tool.c_str(), X_OK) == 0) return tool.string();
    return "schema/create-hotel";
}

int Usage() {
    std::fprintf(stderr,
                 "usage: kolvisar-demo-hotel --sqlite FILE | --connect ODBC-CONNECTION-STRING | "
                 "--sqlite-driver\n"
                 "Fills an empty hotel database (made by %s) with the demo hotel.\n",
                 CreateHotel().c_str());
    return 2;
}

void PrintFacts(const kv::demo::DemoFacts& f) {
    std::printf(
        "demo hotel: %d rooms (%d occupied), %d guests in %d in-house stays, %d open postings "
        "(and %d settled, transferred or void), business date %s\n"
        "tour group: account %d \"%s\", twelve stays in rooms 1001 to 1006\n",
        f.rooms, f.occupiedRooms, f.guests, f.inHouseStays, f.openPostings, f.closedPostings,
        f.businessDate.c_str(), f.tourGroupAcct, f.tourGroupName.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--sqlite-driver") == 0) {
        std::printf("%s\n", KOLVISAR_SQLITE_ODBC_DRIVER);
        return 0;
    }
    if (argc != 3) return Usage();
    std::string connect;
    if (std::strcmp(argv[1], "--sqlite") == 0) {
        if (access(argv[2], F_OK) != 0) {
            std::fprintf(stderr,
                         "kolvisar-demo-hotel: %s does not exist; make an empty hotel first: "
                         "%s --sqlite %s\n",
                         argv[2], CreateHotel().c_str(), argv[2]);
            return 1;
        }
        if (std::strchr(argv[2], ';')) {
            std::fprintf(stderr,
                         "kolvisar-demo-hotel: a file name with ';' cannot be given to "
                         "the sqliteodbc driver\n");
            return 2;
        }
        // NoCreat: a missing file is an error, not a new empty database.
        connect = std::string("Driver=") + KOLVISAR_SQLITE_ODBC_DRIVER + ";Database=" + argv[2] +
                  ";NoCreat=1;Timeout=10000;";
    } else if (std::strcmp(argv[1], "--connect") == 0) {
        connect = argv[2];
    } else {
        return Usage();
    }
    try {
        CDatabase db;
        db.SetLoginTimeout(30);
        db.OpenEx(connect);
        const kv::demo::DemoFacts facts = kv::demo::BuildDemoHotel(db);
        db.Close();
        PrintFacts(facts);
        return 0;
    } catch (const std::exception& e) {  // a CDBException's text holds its diagnostic records
        std::fprintf(stderr, "kolvisar-demo-hotel: %s\n", e.what());
    }
    return 1;
}
