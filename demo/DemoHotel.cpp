#include "demo/DemoHotel.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "platform/db/Recordset.h"
#include "platform/db/Time.h"
#include "platform/db/Transaction.h"
#include "platform/text/Format.h"
#include "schema/builder/HotelBuilder.h"

namespace kv::demo {

namespace {

using hotel::AccountKind;
using hotel::AccountRef;
using hotel::FolioOptions;
using hotel::GuestOptions;
using hotel::HotelBuilder;
using hotel::PostingOptions;
using hotel::StayOptions;
using hotel::StayRef;
using kv::text::Format;

// ---- the hotel as data ------------------------------------------------------------------------

constexpr uint64_t kSeed = 20240520;
constexpr int kYear = 2024, kMonth = 5, kBusinessDay = 20;  // the business date, 2024-05-20
constexpr int kFirstDay = 15;                               // the earliest arrival
constexpr int kRoomsPerFloor = 10;
constexpr int kInHouse = 4, kInHouseDueOut = 32, kCheckedOut = 8;  // Reservation Status

struct Floor {
    int number;
    const char* roomType;
    int rate;  // yuan a night
};
const Floor kFloors[] = {
    {2, "标准间", 388}, {3, "标准间", 388},  {5, "豪华间", 488},  {6, "豪华间", 528},
    {8, "商务间", 588}, {10, "标准间", 388}, {11, "行政间", 688}, {12, "套房", 988},
};

struct TransGroupRow {
    const char* code;
    const char* descp;
    int status;
};
const TransGroupRow kTransGroups[] = {
    {"01", "房费", 1},   {"02", "餐饮", 1}, {"03", "电话", 1},   {"04", "洗衣", 1},
    {"05", "迷你吧", 1}, {"06", "杂项", 1}, {"08", "旧帐项", 0}, {"09", "付款", 1},
};

struct TransCodeRow {
    int code;
    const char* descp;
    const char* group;
    int status;
};
// Codes up to 100 are charges, above 100 credits; 191 is what a merge writes.
const TransCodeRow kTransCodes[] = {
    {10, "房费", "01", 1},     {11, "加床", "01", 1},      {12, "半日房费", "01", 1},
    {20, "中餐厅", "02", 1},   {21, "西餐厅", "02", 1},    {22, "大堂吧", "02", 1},
    {23, "送餐服务", "02", 1}, {30, "市内电话", "03", 1},  {31, "国内长途", "03", 1},
    {32, "国际长途", "03", 1}, {33, "传真", "03", 0},      {40, "洗衣", "04", 1},
    {41, "干洗", "04", 1},     {50, "迷你吧", "05", 1},    {60, "旧消费项", "08", 0},
    {90, "商务中心", "06", 1}, {100, "其他收费", "06", 1}, {101, "现金", "09", 1},
    {102, "信用卡", "09", 1},  {103, "支付宝", "09", 1},   {104, "微信支付", "09", 1},
    {110, "预付金", "09", 1},  {150, "折扣冲减", "09", 1}, {191, "合帐", "09", 1},
};
constexpr int kRoomCharge = 10, kExtraBed = 11, kCash = 101, kCard = 102, kAlipay = 103,
              kWeChat = 104, kDeposit = 110, kMergeSummary = 191;
const int kPayments[] = {kCash, kCard, kAlipay, kWeChat};

// What an in-house guest runs up during a day besides the room.
struct Incidental {
    int code;
    int percentPerDay;
    int minYuan, maxYuan;
    bool cents;  // an amount with cents (telephone), else whole yuan
    int fromHour, toHour;
    const char* referPrefix;
    bool persons;  // the comment counts the diners
};
const Incidental kIncidentals[] = {
    {20, 25, 68, 688, false, 11, 21, "C", true}, {21, 12, 98, 468, false, 12, 22, "W", true},
    {22, 10, 38, 168, false, 14, 23, "B", true}, {23, 7, 45, 220, false, 7, 23, "RS", true},
    {30, 10, 1, 12, true, 8, 23, "T", false},    {31, 7, 5, 60, true, 8, 23, "T", false},
    {32, 3, 30, 320, true, 8, 23, "T", false},   {40, 7, 35, 160, false, 9, 18, "L", false},
    {41, 3, 60, 220, false, 9, 18, "L", false},  {50, 15, 15, 95, false, 8, 23, "M", false},
    {90, 3, 10, 80, false, 9, 20, "BC", false},  {100, 2, 20, 200, false, 9, 20, "X", false},
};

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                 "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗",
                                 "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹"};
const char* const kGivenNames[] = {"伟",   "芳",   "娜",   "秀英", "敏",   "静",   "丽",   "强",
                                   "磊",   "军",   "洋",   "勇",   "艳",   "杰",   "娟",   "涛",
                                   "明",   "超",   "秀兰", "霞",   "平",   "刚",   "桂英", "建华",
                                   "志强", "海燕", "晓东", "雪梅", "国栋", "文博", "子涵", "雨轩",
                                   "浩然", "欣怡", "思远", "佳怡", "俊杰", "梦瑶", "嘉豪", "若曦"};
// Guests registered by their passport name only.
const char* const kEnglishNames[] = {"Michael Brown", "Sarah Johnson", "David Miller",
                                     "Anna Schmidt",  "Lucas Martin",  "Olivia Wilson",
                                     "Kenji Tanaka",  "Sophie Dubois", "James Taylor",
                                     "Laura Rossi",   "Peter Novak",   "Maria Garcia"};
struct BothNames {
    const char* chinese;
    const char* english;
};
const BothNames kBothNames[] = {
    {"史密斯", "John Smith"},     {"金敏俊", "Kim Minjun"}, {"山田花子", "Yamada Hanako"},
    {"安德森", "Erik Andersson"}, {"李维", "Lee Wei"},
};
const char* const kClerks[] = {"王丽", "李强", "陈静", "赵敏", "周杰"};
constexpr const char* kNightAudit = "夜审";

const char* const kCompanies[] = {"东方电子有限公司", "长城贸易有限公司", "海天科技股份有限公司",
                                  "Northwind Trading Ltd."};
const char* const kAgents[] = {"金桥旅行社", "青年国际旅行社", "环宇假期旅行社"};

// The tour group: twelve stays, two to a room, all arrived on the 17th.
constexpr const char* kTourGroup = "夕阳红上海游";
constexpr int kTourArrival = 17;
const char* const kTourRooms[] = {"1001", "1002", "1003", "1004", "1005", "1006"};
const char* const kTourGuests[] = {"王建国", "李秀兰", "张志刚", "刘桂芳", "陈德明", "杨淑珍",
                                   "赵永福", "黄美华", "周立新", "吴玉梅", "徐长林", "孙慧英"};
constexpr int kTourRate = 298;

// Rooms whose guests the demo walk and the README name.
constexpr const char* kEscortRoom = "1007";  // the tour's escort, English name only
constexpr const char* kEscortName = "Emily Clark";
constexpr const char* kShareRoom = "1008";    // room-mates, one of them with both names
constexpr const char* kLeftRoom = "208";      // the guest checked out this morning
constexpr const char* kVoidRoom = "305";      // a voided F&B charge
constexpr const char* kTransferRoom = "502";  // room charges moved to a company earlier
constexpr const char* kSettledRoom = "801";   // a mid-stay settlement

// ---- helpers ----------------------------------------------------------------------------------

// splitmix64: the same sequence on every platform and standard library, unlike the
// distributions of <random>.
class Dice {
  public:
    explicit Dice(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
    bool Percent(int p) { return Below(100) < p; }
    template <class T, std::size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Below(static_cast<int>(N))];
    }

  private:
    uint64_t state_;
};

CTime Day(int day) {
    return CTime(kYear, kMonth, day);
}

std::string Yuan(long yuan) {
    return Format("%ld.00", yuan);
}

std::string Cents(long cents) {
    return Format("%ld.%02ld", cents / 100, cents % 100);
}

// The rows of Room; a database without the table is one that create-hotel has not made.
int RoomCount(CDatabase& db) {
    std::string value;
    try {
        CRecordset rs(&db);
        rs.Open(CRecordset::snapshot, "SELECT COUNT(*) FROM Room");
        if (!rs.IsEOF()) rs.GetFieldValue(static_cast<short>(0), value);
        rs.Close();
    } catch (const CDBException& e) {
        throw std::runtime_error(
            "the database has no hotel tables (" +
            (e.Records().empty() ? std::string(e.what()) : e.Records().front().message) +
            "); schema/create-hotel makes them");
    }
    return std::atoi(value.c_str());
}

// Writes the hotel; one object, one hotel.
class DemoWriter {
  public:
    DemoWriter(HotelBuilder& hotel, CDatabase& db) : h_(hotel), db_(db), dice_(kSeed) {}

    DemoFacts Write() {
        h_.SetBusinessDate(CTime(kYear, kMonth, kBusinessDay, 12, 0, 0));
        facts_.businessDate = Day(kBusinessDay).Format("%Y-%m-%d");
        Codes();
        Accounts();
        TourGroup();
        NamedStays();
        OtherRooms();
        for (const TaFolio& f : taFolios_) h_.Folio(f.account, "A", Descp("A"));
        return facts_;
    }

  private:
    struct TaFolio {
        AccountRef account;
    };
    // How a stay is billed: room charges (only the first guest of a room gets them), the
    // folio of its incidentals, a deposit at arrival.
    struct Billing {
        int rate = 0;  // yuan a night; 0: no room charges
        const char* roomType = "";
        int chargedFrom = 0;    // the first night with an open room charge; 0: the arrival
        bool extraBed = false;  // an extra bed the first night, on folio B
        std::string extrasFolio = "A";
        bool deposit = true;
        std::string txfred, paid;  // of folio A (FolioOptions)
    };

    static FolioOptions Descp(const char* code) {
        FolioOptions o;
        o.Descp = code[0] == 'A' ? "房费帐" : "杂费帐";
        return o;
    }

    void Codes() {
        for (const TransGroupRow& g : kTransGroups) h_.TransGroup(g.code, g.descp, g.status);
        for (const TransCodeRow& c : kTransCodes) h_.TransCode(c.code, c.descp, c.group, c.status);
    }

    void Accounts() {
        for (const char* name : kCompanies) {
            companies_.push_back(h_.Company(name));
            taFolios_.push_back({{AccountKind::Company, companies_.back()}});
        }
        for (const char* name : kAgents) {
            agents_.push_back(h_.Agent(name));
            taFolios_.push_back({{AccountKind::Agent, agents_.back()}});
        }
        // Charges booked straight on a company: a meeting room.
        Post(AccountRef{AccountKind::Company, companies_[0]}, 100, Yuan(1200), "A", Day(18),
             "10:30:00", "会议室租用", "X00001");
    }

    void TourGroup() {
        const int32_t group = h_.Group(kTourGroup);
        facts_.tourGroupAcct = group;
        facts_.tourGroupName = kTourGroup;
        const AccountRef account{AccountKind::Group, group};
        // The agent's advance payment and the guide's meals sit on the group's own folio.
        Post(account, kDeposit, Yuan(5000), "A", Day(kTourArrival), "14:05:00", "旅行社预付",
             "TA-0517");
        Post(account, 20, Yuan(360), "A", Day(18), "12:20:00", "导游司机餐", Voucher("C"));
        h_.Folio(account, "A", Descp("A"));

        StayOptions options;
        options.GrpAcct = group;
        options.TaAcct = agents_[0];
        for (int i = 0; i < 12; ++i) {
            const char* room = kTourRooms[i / 2];
            if (i % 2 == 0) Room(room, true);
            Billing billing;
            billing.rate = i % 2 == 0 ? kTourRate : 0;
            billing.roomType = "团队价";
            billing.deposit = false;
            // The grandson sleeps on an extra bed in the third room, paid by the family.
            billing.extraBed = i == 4;
            InHouse(Guest(kTourGuests[i]), room, kTourArrival, billing, options);
        }
    }

    // The stays the walk, the README and the edge cases rely on.
    void NamedStays() {
        {  // the tour's escort, booked by the agent, not a member of the group
            Room(kEscortRoom, true);
            StayOptions o;
            o.TaAcct = agents_[0];
            Billing b = FloorBilling(kEscortRoom);
            b.deposit = false;
            GuestOptions g;
            g.EngName = kEscortName;
            InHouse(Guest("", g), kEscortRoom, kTourArrival, b, o);
        }
        {  // room-mates: a company guest and her colleague, extras on folio B
            Room(kShareRoom, true);
            StayOptions o;
            o.CompanyAcct = companies_[3];
            Billing b = FloorBilling(kShareRoom);
            b.extrasFolio = "B";
            GuestOptions g;
            g.EngName = "John Smith";
            InHouse(Guest("史密斯", g), kShareRoom, 16, b, o);
            b.rate = 0;
            b.deposit = false;
            InHouse(Guest("林小雨"), kShareRoom, 16, b, o);
        }
        {  // checked out this morning: every posting settled, a receipt, the room vacant
            Room(kLeftRoom, false, "VD");
            const int32_t acct = Guest("钱学森");
            h_.SetBusinessDate(Day(16));
            const StayRef stay = h_.Stay(acct, kLeftRoom, kCheckedOut);
            h_.SetBusinessDate(CTime(kYear, kMonth, kBusinessDay, 12, 0, 0));
            long total = 0;
            for (int day = 16; day < kBusinessDay; ++day) {
                Post(stay, kRoomCharge, Yuan(388), "A", Day(day), "23:55:00", "标准间", "", 1);
                total += 388;
            }
            Post(stay, 20, Yuan(226), "A", Day(18), "19:40:00", "2位", Voucher("C"), 1);
            total += 226;
            Post(stay, kCard, Yuan(total), "A", Day(kBusinessDay), "08:12:00", "退房结帐",
                 "VISA ****4417", 1);
            hotel::ReceiptOptions r;
            r.Clerk = kClerks[0];
            h_.Receipt(acct, Yuan(total), "A", r);
            FolioOptions paid = Descp("A");
            paid.Paid = Yuan(total);
            h_.Folio(acct, "A", paid);
        }
        {  // a voided dinner: the cashier posted it twice
            Room(kVoidRoom, true);
            const StayRef stay = InHouse(Guest("郑秀文"), kVoidRoom, 17, FloorBilling(kVoidRoom));
            Post(stay, 20, Yuan(318), "A", Day(18), "20:05:00", "重复入帐", "C09999", 4);
        }
        {  // room charges moved to the company earlier: transferred here, open on the company
            Room(kTransferRoom, true);
            StayOptions o;
            o.CompanyAcct = companies_[0];
            Billing b = FloorBilling(kTransferRoom);
            b.chargedFrom = 17;
            b.extrasFolio = "B";
            b.deposit = false;
            b.txfred = Yuan(2 * b.rate);
            const StayRef stay = InHouse(Guest("梁朝伟"), kTransferRoom, 15, b, o);
            const AccountRef company{AccountKind::Company, companies_[0]};
            for (int day = 15; day < 17; ++day) {
                // what the night audit had posted on the guest, and its copy on the company
                Post(stay, kRoomCharge, Yuan(b.rate), "A", Day(day), "23:55:00", b.roomType, "", 2,
                     std::nullopt, kNightAudit);
                Post(company, kRoomCharge, Yuan(b.rate), "A", Day(17), "09:30:00", b.roomType, "",
                     0, kTransferRoom);
            }
            Post(stay, kMergeSummary, Yuan(2 * b.rate), "A", Day(17), "09:30:00", "Comb.folio",
                 Format("Comb.->Cmp%s", kCompanies[0]), 1);
            // As a merge leaves a source folio: its Debit still counts the charges moved away,
            // Txfred holds them, so that Balance = Debit - Credit - Txfred. (The builder's
            // Debit counts open charges only.)
            db_.ExecuteSQL(
                Format("UPDATE FOLIO SET [Debit]=[Debit]+%s WHERE [GstAcct]=%d AND "
                       "[Code]='A'",
                       b.txfred.c_str(), stay.GstAcct));
        }
        {  // a long stay that settled its first nights
            Room(kSettledRoom, true);
            Billing b = FloorBilling(kSettledRoom);
            b.chargedFrom = 17;
            b.deposit = false;
            const long paid = 2L * b.rate;
            b.paid = Yuan(paid);
            const StayRef stay = InHouse(Guest("周慧敏"), kSettledRoom, 15, b);
            for (int day = 15; day < 17; ++day)
                Post(stay, kRoomCharge, Yuan(b.rate), "A", Day(day), "23:55:00", b.roomType, "", 1,
                     std::nullopt, kNightAudit);
            Post(stay, kCash, Yuan(paid), "A", Day(17), "09:02:00", "中途结帐", "", 1);
            hotel::ReceiptOptions r;
            r.Clerk = kClerks[1];
            r.Date = Day(17);
            h_.Receipt(stay.GstAcct, Yuan(paid), "A", r);
        }
    }

    // Every other room: about two thirds occupied, a quarter of those by two guests.
    void OtherRooms() {
        for (const Floor& floor : kFloors) {
            for (int n = 1; n <= kRoomsPerFloor; ++n) {
                const std::string room = Format("%d%02d", floor.number, n);
                if (named_.count(room)) continue;
                if (!dice_.Percent(66)) {
                    Room(room, false, dice_.Percent(70) ? "VC" : "VD");
                    continue;
                }
                Room(room, true);
                const int arrival = dice_.Between(kFirstDay, kBusinessDay);
                StayOptions o;
                if (dice_.Percent(25))
                    o.CompanyAcct = companies_[1 + dice_.Below(2)];
                else if (dice_.Percent(15))
                    o.TaAcct = agents_[1 + dice_.Below(2)];
                Billing b = FloorBilling(room);
                if (o.CompanyAcct)
                    b.extrasFolio = "B";
                else if (dice_.Percent(15))
                    b.extrasFolio = "B";
                const int status = dice_.Percent(10) ? kInHouseDueOut : kInHouse;
                InHouse(RandomGuest(), room, arrival, b, o, status);
                if (dice_.Percent(25)) {
                    b.rate = 0;
                    b.deposit = false;
                    InHouse(RandomGuest(), room, arrival, b, o, status);
                }
            }
        }
    }
    Billing FloorBilling(const std::string& room) const {
        const int floor = std::atoi(room.c_str()) / 100;
        for (const Floor& f : kFloors)
            if (f.number == floor) {
                Billing b;
                b.rate = f.rate;
                b.roomType = f.roomType;
                return b;
            }
        throw std::logic_error("no floor for room " + room);
    }

    void Room(const std::string& room, bool occupied, const char* vacant = "VC") {
        h_.Room(room, occupied ? (dice_.Percent(60) ? "OC" : "OD") : vacant);
        named_.insert(room);
        ++facts_.rooms;
        if (occupied) ++facts_.occupiedRooms;
    }

    int32_t Guest(const std::string& chinese, const GuestOptions& options = {}) {
        ++facts_.guests;
        return h_.Guest(chinese, options);
    }

    int32_t RandomGuest() {
        ++facts_.guests;
        const int kind = dice_.Below(100);
        GuestOptions o;
        if (kind < 10) {
            o.EngName = dice_.Pick(kEnglishNames);
            return h_.Guest("", o);
        }
        if (kind < 15) {
            const BothNames& both = dice_.Pick(kBothNames);
            o.EngName = both.english;
            return h_.Guest(both.chinese, o);
        }
        return h_.Guest(std::string(dice_.Pick(kSurnames)) + dice_.Pick(kGivenNames), o);
    }

    // An in-house stay from `arrival` to today: room charges for every night passed, the
    // day's incidentals, a deposit and now and then a payment; then its folios.
    StayRef InHouse(int32_t acct, const std::string& room, int arrival, const Billing& b,
                    const StayOptions& options = {}, int status = kInHouse) {
        h_.SetBusinessDate(CTime(kYear, kMonth, arrival, 14, 0, 0));
        const StayRef stay = h_.Stay(acct, room, status, options);
        h_.SetBusinessDate(CTime(kYear, kMonth, kBusinessDay, 12, 0, 0));
        ++facts_.inHouseStays;

        if (b.deposit && dice_.Percent(65))
            Post(stay, dice_.Percent(50) ? kDeposit : kCard, Yuan(500 * dice_.Between(1, 6)), "A",
                 Day(arrival), Clock(14, 18), "入住押金", "");
        if (b.extraBed) Post(stay, kExtraBed, Yuan(150), "B", Day(arrival), "20:10:00", "加床", "");
        for (int day = arrival; day <= kBusinessDay; ++day) {
            if (b.rate > 0 && day >= std::max(arrival, b.chargedFrom) && day < kBusinessDay)
                Post(stay, kRoomCharge, Yuan(b.rate), "A", Day(day), "23:55:00", b.roomType, "", 0,
                     std::nullopt, kNightAudit);
            for (const Incidental& inc : kIncidentals) {
                if (!dice_.Percent(inc.percentPerDay)) continue;
                const long cents = inc.cents ? dice_.Between(inc.minYuan * 100, inc.maxYuan * 100)
                                             : 100L * dice_.Between(inc.minYuan, inc.maxYuan);
                const std::string comment = inc.persons ? Format("%d位", dice_.Between(1, 4))
                                            : inc.cents ? Format("%d分钟", dice_.Between(1, 40))
                                                        : std::string();
                Post(stay, inc.code, Cents(cents), b.extrasFolio, Day(day),
                     Clock(inc.fromHour, inc.toHour), comment, Voucher(inc.referPrefix));
            }
            if (day > arrival && dice_.Percent(8))
                Post(stay, dice_.Pick(kPayments), Yuan(100 * dice_.Between(2, 10)), b.extrasFolio,
                     Day(day), Clock(8, 22), "预付", "");
        }
        FolioOptions a = Descp("A");
        a.Txfred = b.txfred;
        a.Paid = b.paid;
        Folios(acct, a);
        return stay;
    }

    // Folio A, and folio B when the account has postings there.
    void Folios(int32_t acct, const FolioOptions& a) {
        h_.Folio(acct, "A", a);
        if (folioB_.count(acct)) h_.Folio(acct, "B", Descp("B"));
    }

    std::string Clock(int fromHour, int toHour) {
        return Format("%02d:%02d:%02d", dice_.Between(fromHour, toHour - 1), dice_.Below(60),
                      dice_.Below(60));
    }

    std::string Voucher(const char* prefix) { return Format("%s%05d", prefix, ++voucher_); }

    template <class Account>
    void Post(const Account& account, int code, const std::string& amount, const std::string& folio,
              const CTime& date, const std::string& time, const std::string& comment,
              const std::string& refer, int settled = 0,
              std::optional<std::string> room = std::nullopt, const char* clerk = nullptr) {
        PostingOptions o;
        o.Date = date;
        o.Time = time;
        o.Comment = comment;
        o.Refer = refer;
        o.Settled = settled;
        o.Clerk = clerk ? clerk : dice_.Pick(kClerks);
        if (room) o.Room = room;
        h_.Posting(account, code, amount, folio, o);
        (settled == 0 ? facts_.openPostings : facts_.closedPostings)++;
        if constexpr (std::is_same_v<Account, StayRef>) {
            if (folio == "B") folioB_.insert(account.GstAcct);
        }
    }

    HotelBuilder& h_;
    CDatabase& db_;
    Dice dice_;
    DemoFacts facts_;
    int voucher_ = 0;
    std::vector<int32_t> companies_, agents_;
    std::vector<TaFolio> taFolios_;
    std::set<std::string> named_;  // rooms made so far
    std::set<int32_t> folioB_;     // guest accounts with postings on folio B
};

}  // namespace

DemoFacts BuildDemoHotel(CDatabase& db) {
    if (RoomCount(db) != 0)
        throw std::runtime_error(
            "the database holds a hotel already (its Room table has rows); the demo hotel goes "
            "into an empty one: ./run demo --reset, or schema/create-hotel");
    // One transaction, rows written one by one (not the builder's bulk mode): the few
    // corrections after the builder's totals belong to the same transaction.
    kv::db::Transaction transaction(db);
    HotelBuilder hotel(db);
    DemoFacts facts = DemoWriter(hotel, db).Write();
    transaction.Commit();
    return facts;
}

}  // namespace kv::demo
