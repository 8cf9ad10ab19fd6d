/*
 * Builds the sample hotel and supplies the watchers and helpers that drive a merge while the
 * database waits. WaitHotel writes the rows through one of its two connections, then hands both to
 * the module state, so a dialog opened afterwards works on that data. The watchers and When run on
 * Qt timers of the UI thread, so they advance only while that thread handles events. Answer and
 * When return at once and act later: queue them before the click that blocks, and keep what they
 * capture by reference alive until they have run.
 */
#include "tests/waits/WaitHotel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>

#include "platform/text/Format.h"
#include "platform/text/Gbk.h"
#include "schema/builder/HotelBuilder.h"
#include "tests/support/ModalDriver.h"

namespace waitstest {

using Clock = std::chrono::steady_clock;

namespace {
// The folio row, the host's merge target and the SQL that locks the folio all use this number; if
// they differed, the lock would not stand in the merge's way.
constexpr int32_t kCompany = 8001;
// Books() compares these tables only, so a change in a table not listed here goes unnoticed.
const std::vector<std::string> kBookTables = {"trans",      "folio",      "receipt",
                                              "gstprofile", "grpprofile", "tamain"};
}  // namespace

WaitHotel::WaitHotel(kvtest::TestDatabase& database, int rooms, int postings)
    : db(database), rooms_(rooms) {
    update.SetLoginTimeout(30);
    update.OpenEx(db.ConnectString());
    query.SetLoginTimeout(30);
    query.OpenEx(db.ConnectString());
    kv::hotel::HotelBuilder hotel(update);
    hotel.TransGroup("R", "房费");
    hotel.TransCode(10, "房费", "R");
    // 2 rooms with 3 postings give 6 and are written singly; 50 with 200 give 10,000 and go in
    // bulk.
    const bool bulk = rooms * postings > 200;
    if (bulk) hotel.BeginBulk();
    for (int r = 0; r < rooms; ++r) {
        const std::string room = std::to_string(101 + r);
        hotel.Room(room);
        const int32_t guest = hotel.Guest("客" + room);
        const kv::hotel::StayRef stay = hotel.Stay(guest, room);
        for (int p = 1; p <= postings; ++p) {
            kv::hotel::PostingOptions options;
            options.Refer = "p" + room + "-" + std::to_string(p);
            hotel.Posting(stay, 10, "10.00", "A", options);
        }
        hotel.Folio(guest, "A");
    }
    kv::hotel::AccountOptions company;
    company.Acct = kCompany;
    hotel.Company("公司甲", company);
    hotel.Folio(kv::hotel::AccountRef{kv::hotel::AccountKind::Company, kCompany}, "A");
    if (bulk) hotel.CommitBulk();

    host.TargetAcct = kCompany;
    host.TargetAcctType = kv::codes::kCompanyAccount;
    host.TargetFolio = "A";
    host.Clerk = kv::text::Gbk("收银");
    host.BusinessDate = hotel.BusinessDate();
    // Comes last, once the host is filled in and both connections are open. As the last member it
    // is also destroyed first, before the connections it points to.
    state_ = std::make_unique<kv::module::ScopedModuleState>(host, &update, &query);
}

WaitHotel::~WaitHotel() = default;

std::string WaitHotel::RoomText() const {
    std::string text;
    for (int r = 0; r < rooms_; ++r) text += (r ? "," : "") + std::to_string(101 + r);
    return text;
}

std::string WaitHotel::Books() {
    return db.Dump(kBookTables);
}

int WaitHotel::Moved() {
    return std::stoi(db.Scalar("SELECT COUNT(*) FROM trans WHERE settled = 2"));
}

// The transaction is left open on purpose: the lock lasts until the connection that ran this ends
// it, as with ROLLBACK.
std::string WaitHotel::HoldTheTargetFolio() const {
    return db.backend() == kvtest::Backend::PostgreSQL
               ? kv::text::Format(
                     "BEGIN; SELECT * FROM folio WHERE compacct = %d AND code = 'A' "
                     "FOR UPDATE",
                     kCompany)
               : "BEGIN IMMEDIATE";
}

UiPulse::UiPulse() : timer_(new QTimer(this)), last_(Clock::now()) {
    connect(timer_, &QTimer::timeout, this, [this] {
        const auto now = Clock::now();
        longest_ =
            std::max(longest_, std::chrono::duration_cast<std::chrono::milliseconds>(now - last_));
        last_ = now;
        ++fired_;
    });
    timer_->start(10);
}

UiPulse::~UiPulse() = default;

// Counts the gap still running, so a stall shows before the next firing ends it: last fired at 10
// ms and asked at 300 ms gives at least 290.
std::chrono::milliseconds UiPulse::LongestGap() const {
    return std::max(longest_,
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_));
}

void UiPulse::Restart() {
    fired_ = 0;
    longest_ = std::chrono::milliseconds(0);
    last_ = Clock::now();
}

ProgressTexts::ProgressTexts() : timer_(new QTimer(this)) {
    connect(timer_, &QTimer::timeout, this, [this] { Look(); });
    timer_->start(5);
}

ProgressTexts::~ProgressTexts() = default;

void ProgressTexts::Look() {
    if (QProgressDialog* p = Showing()) {
        const std::string text = p->labelText().toStdString();
        // Only a change is recorded: polls reading A, A, B, A leave A, B, A.
        if (texts_.empty() || texts_.back() != text) texts_.push_back(text);
    }
}

// Matches part of a text and looks at past ones too, so "正在合帐" is also found in "正在合帐: 1000 /
// 10000 笔" after the window has gone.
bool ProgressTexts::Saw(const std::string& utf8) const {
    return std::any_of(texts_.begin(), texts_.end(),
                       [&](const std::string& t) { return t.find(utf8) != std::string::npos; });
}

QProgressDialog* ProgressTexts::Showing() const {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible()) return p;
    return nullptr;
}

namespace {
QAbstractButton* CancelButton() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible())
            return p->findChild<QAbstractButton*>();
    return nullptr;
}
}  // namespace

void Answer(Box& box, const QString& button, std::function<void()> before) {
    kvtest::WhenModal("messagebox", [&box, button, before = std::move(before)](QWidget* top) {
        auto* b = qobject_cast<QMessageBox*>(top);
        ASSERT_NE(b, nullptr);
        box.text = b->text().toStdString();
        box.detail = b->informativeText().toStdString();
        // Taken ahead of `before`, so the time its steps need does not count towards the answer.
        box.at = Clock::now();
        box.seen = true;
        // Runs while the box is still open, so a lock taken here is held before the click lets the
        // dialog go on.
        if (before) before();
        b->findChild<QAbstractButton*>(button)->click();
    });
}

void When(std::function<bool()> ready, std::function<void()> then) {
    auto* poll = new QTimer;
    const Clock::time_point start = Clock::now();
    QObject::connect(poll, &QTimer::timeout,
                     [poll, start, ready = std::move(ready), then = std::move(then)] {
                         // After 90 s `then` runs although `ready` does not hold, so `then` has to
                         // check its own result, as callers do with PressCancel().
                         if (!ready() && Clock::now() - start < std::chrono::seconds(90)) return;
                         // Stopped before `then`, which may run an event loop of its own where
                         // another tick would call it twice. The timer has no parent and is inside
                         // its own signal here, hence deleteLater.
                         poll->stop();
                         poll->deleteLater();
                         then();
                     });
    poll->start(5);
}

bool PressCancel() {
    QAbstractButton* cancel = CancelButton();
    if (!cancel || !cancel->isEnabled()) return false;
    cancel->click();
    return true;
}

bool CancelEnabled() {
    QAbstractButton* cancel = CancelButton();
    return cancel && cancel->isEnabled();
}

}  // namespace waitstest
