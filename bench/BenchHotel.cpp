/*
 * Fills an empty benchmark database in two steps. AddFiller first writes settled old postings and
 * receipts as bulk INSERT ... SELECT statements over a native connection; BuildHotel then adds
 * item codes, rooms, guests, stays and open postings through HotelBuilder. Their values are
 * computed from row and loop numbers, so the same shape gives the same accounts, codes and amounts
 * on both backends. The HotelFacts returned carry the counts, the room list and the target account
 * that the cases need to open the dialog and check their results.
 */
#include "bench/BenchHotel.h"

#include <stdexcept>
#include <vector>

#include "platform/db/Database.h"
#include "platform/text/Format.h"
#include "platform/text/Gbk.h"
#include "schema/builder/HotelBuilder.h"

namespace kvbench {

namespace {

using kv::text::Format;

// Must stay a multiple of kCodesPerGroup: BuildHotel creates kItemCodes / kCodesPerGroup whole
// groups (200 / 20 = 10), while postings and filler draw codes from 1 to kItemCodes.
constexpr int kItemCodes = 200;
constexpr int kCodesPerGroup = 20;
constexpr int kFillerGuests = 20000;

// n rows numbered i = 1..n, as a FROM item of each backend.
std::string Series(Backend backend, long n) {
    if (backend == Backend::PostgreSQL) return Format("generate_series(1, %ld) AS s(i)", n);
    // With n = 3 the recursion yields 1, 2, 3 and stops as 3 < 3 fails. It yields the row 1 even
    // for n = 0, so callers must test for n > 0 first.
    return Format(
        "(WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %ld) "
        "SELECT i FROM s)",
        n);
}

std::string DateValue(Backend backend, const char* text) {
    if (backend == Backend::PostgreSQL) return Format("CAST('%s' AS timestamp)", text);
    return Format("'%s'", text);  // the db layer keeps dates as text on SQLite
}

void AddFiller(BenchDb& db, long transRows, long receiptRows) {
    auto native = db.Native();
    const Backend b = db.backend();
    // Format turns %% into one %, and the result is later inserted through %s, so that % is not
    // read as a format again. Row 20001 gets guest 200001; the range is 200000 to 219999.
    const std::string guest = Format("200000 + i %% %d", kFillerGuests);
    if (transRows > 0)
        native->Exec(Format(
            "INSERT INTO trans (register, gstacct, grpacct, companyacct, \"date\", \"time\", "
            "transcode, room, refer, folio, amount, settled, clerk, receiptno) "
            "SELECT %s, %s, -1, -1, %s, '09:30:00', 1 + i %% %d, CAST(2000 + i %% 300 AS TEXT), "
            "'old ' || CAST(i AS TEXT), CASE i %% 2 WHEN 0 THEN 'A' ELSE 'B' END, "
            "(i %% 997) * 0.25, 1, 'OLD', i FROM %s",
            guest.c_str(), guest.c_str(), DateValue(b, "2023-11-01 00:00:00").c_str(), kItemCodes,
            Series(b, transRows).c_str()));
    if (receiptRows > 0)
        native->Exec(Format(
            "INSERT INTO receipt (gstacct, \"date\", \"time\", clerk, amount, folio, txfrgstacct) "
            "SELECT %s, %s, '09:30:00', 'OLD', (i %% 997) * 0.25, "
            "CASE i %% 2 WHEN 0 THEN 'A' ELSE 'B' END, 300000 + i %% 50 FROM %s",
            guest.c_str(), DateValue(b, "2023-11-01 00:00:00").c_str(),
            Series(b, receiptRows).c_str()));
}

// Expects cents >= 0. The padding matters: 105 gives "1.05", not "1.5".
std::string Amount(long cents) {
    return Format("%ld.%02ld", cents / 100, cents % 100);
}

}  // namespace

// Puts a comma wherever a multiple of three digits is left: 1234567 gets one with 6 and one with 3
// left, "1,234,567". Expects n >= 0, as a sign would be counted as a digit.
std::string Thousands(long n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

HotelFacts BuildHotel(BenchDb& db, const HotelShape& shape) {
    using namespace kv::hotel;
    HotelFacts facts;
    facts.accounts = shape.accounts;
    facts.postings = shape.accounts * shape.postingsPerAccount;
    // The filler tops TRANS up to exactly tableRows: 1,000,000 with 10,000 open postings needs
    // 990,000. A tableRows of 0 means no filler at all.
    const long filler = shape.tableRows > 0 ? shape.tableRows - facts.postings : 0;
    if (filler < 0) throw std::invalid_argument("tableRows below the open postings");
    AddFiller(db, filler, shape.tableRows);

    CDatabase conn;
    conn.SetLoginTimeout(30);
    conn.OpenEx(db.ConnectString());
    {
        // The block ends the builder's life before conn, which it works on, is closed.
        HotelBuilder hotel(conn);
        hotel.BeginBulk();
        for (int g = 0; g < kItemCodes / kCodesPerGroup; ++g) {
            const std::string group = Format("G%02d", g);
            hotel.TransGroup(group, Format("帐项组%d", g));
            for (int k = 1; k <= kCodesPerGroup; ++k) {
                const int code = g * kCodesPerGroup + k;
                hotel.TransCode(code, Format(code <= 100 ? "消费%d" : "付款%d", code), group);
            }
        }
        for (int a = 0; a < shape.accounts; ++a) {
            // Two accounts share a room: 0 and 1 get "1000", 2 and 3 get "1001". The even one
            // comes first and creates the room.
            const std::string room = Format("%d", 1000 + a / 2);
            if (a % 2 == 0) {
                hotel.Room(room);
                if (!facts.roomText.empty()) facts.roomText += ',';
                facts.roomText += room;
            }
            const StayRef stay = hotel.Stay(hotel.Guest(Format("宾客%d", a)), room);
            for (int k = 0; k < shape.postingsPerAccount; ++k) {
                PostingOptions options;
                options.Refer = Format("R%d-%d", a, k);
                options.Comment = Format("备注%d", k);
                options.Clerk = "AB";
                // Account 3, posting 2: 1 + (21 + 26) % 200 is code 48, and 100 + (111 + 106) %
                // 20000 is 317 cents, "3.17".
                const int code = 1 + (a * 7 + k * 13) % kItemCodes;
                hotel.Posting(stay, code, Amount(100 + (a * 37L + k * 53L) % 20000),
                              k % 2 == 0 ? "A" : "B", options);
            }
            hotel.Folio(stay.GstAcct, "A");
            hotel.Folio(stay.GstAcct, "B");
        }
        // The target's room is kept out of roomText, which lists only the rooms of the accounts to
        // merge.
        hotel.Room("9999");
        const int32_t target = hotel.Guest("目标客人");
        const StayRef targetStay = hotel.Stay(target, "9999");
        hotel.Folio(target, "A");
        hotel.CommitBulk();

        facts.host.TargetAcct = target;
        facts.host.TargetRegister = targetStay.Register;
        facts.host.TargetAcctType = kv::codes::kGuestAccount;
        facts.host.TargetFolio = std::string("A");  // a move: GCC 12 -Wrestrict misfires on "A"
        facts.host.Clerk = kv::text::GbkFromUtf8("收银");
        facts.host.BusinessDate = hotel.BusinessDate();
    }
    conn.Close();
    // Runs after the commit, so that the planner's statistics cover the new rows. Both backends
    // store them inside the database, so clones carry them too.
    db.Native()->Exec("ANALYZE");
    facts.transRows = facts.postings + filler;
    facts.receiptRows = shape.tableRows;
    return facts;
}

}  // namespace kvbench
