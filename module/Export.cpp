#include "module/Export.h"

#include <QApplication>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "module/Advice.h"
#include "module/Display.h"
#include "module/Failure.h"
#include "module/HostContext.h"
#include "module/Installed.h"
#include "module/ModuleState.h"
#include "module/Settings.h"
#include "module/Target.h"
#include "platform/db/Database.h"
#include "platform/db/ErrorText.h"
#include "platform/db/Exception.h"
#include "platform/db/Limits.h"
#include "platform/db/Operation.h"
#include "platform/db/OperationWatch.h"
#include "platform/db/Recordset.h"
#include "platform/text/Cut.h"
#include "platform/text/Gbk.h"
#include "platform/text/NumericLocale.h"
#include "platform/text/Trace.h"

namespace kv::module {

namespace {

using kv::text::Gbk;

// A problem the user has to mend (settings, data source, display): besides the trace, it gets
// one or two lines on stderr, since the trace channel is usually off, and the same in Chinese
// (GBK) in a message box where a display shows one.
class UserError : public std::runtime_error {
  public:
    UserError(const std::string& lines, std::string box)
        : std::runtime_error(lines), box_(std::move(box)) {}
    const std::string& Box() const { return box_; }

  private:
    std::string box_;
};

// An SQLite data source whose database file is missing or empty: sqliteodbc would make an
// empty database there and the call would end in "no hotel tables", hiding the mistyped path.
// Checked before connecting, so that the driver never creates the file.
void CheckSqliteFile(const Settings& settings, const TargetInfo& target) {
    if (!target.sqlite || target.database.empty() || target.database == ":memory:" ||
        target.database.rfind("file:", 0) == 0)  // an SQLite URI is the driver's to read
        return;
    std::error_code error;
    const bool exists = std::filesystem::exists(target.database, error);
    if (exists && std::filesystem::file_size(target.database, error) != 0) return;
    if (error && exists) return;  // the driver reports what cannot be read
    const std::string what =
        exists ? "is empty (0 bytes): it holds no hotel tables" : "does not exist";
    throw UserError(
        "cannot connect to " + DescribeTarget(settings) + ": the SQLite database " +
            target.database + " " + what +
            "\ncheck Database= of the data source (odbc.ini) or of the connection string, or "
            "create the hotel there with " +
            CreateHotelCommand() + " --sqlite " + target.database,
        CashierBox(exists ? Trouble::EmptyDatabaseFile : Trouble::NoDatabaseFile));
}

void TraceDbException(const std::string& what, const CDBException& e, const Settings& settings) {
    kv::trace::Write("KolvisarExport: " + what + ": " + HidePassword(e.Context(), settings) + "\n");
    for (const DiagnosticRecord& r : e.Records())
        kv::trace::Printf("  [%s] (native %d) %s\n", r.sqlState.c_str(), r.nativeError,
                          kv::text::TrimRight(HidePassword(r.message, settings)).c_str());
}

void StoreArguments(const ExportArguments& args) {
    g_Host.Clerk = args.clerk ? args.clerk : "";
    g_Host.BusinessDate = CTime(args.businessDate);
    g_Host.TargetAcct = args.targetAcct;
    g_Host.TargetRegister = args.targetRegister;
    g_Host.TargetAcctType = args.targetAcctType;
    g_Host.TargetFolio.clear();
    g_Host.TargetFolio = args.targetFolio ? args.targetFolio : "";
}

// 1900-01-01 00:00 and 10000-01-01 00:00 UTC, in seconds since 1970.
constexpr int64_t kFirstBusinessDate = -2208988800LL;
constexpr int64_t kPastLastBusinessDate = 253402300800LL;

// Arguments that name no account or no day are refused before anything is opened: FOLIO keeps
// -1 in the account columns of the other kinds, so an account <= 0 would find a folio of
// another kind, and a date beyond the year 9999 has no text the database can store.
void CheckArguments(const ExportArguments& args) {
    if (args.targetAcct <= 0)
        throw UserError("the host named no account to merge into (target account " +
                            std::to_string(args.targetAcct) +
                            "); an account number above 0 is needed; nothing was opened",
                        Gbk("前台程序没有给出合帐的目标帐号（" + std::to_string(args.targetAcct) +
                            "）。\n请在前台程序中选好目标帐户后再合帐。"));
    if (args.businessDate < kFirstBusinessDate || args.businessDate >= kPastLastBusinessDate)
        throw UserError("the business date " + std::to_string(args.businessDate) +
                            " (seconds since 1970) is outside the years 1900 to 9999; nothing "
                            "was opened",
                        Gbk("前台程序给出的营业日期不在 1900 到 9999 年之间。\n请检查前台程序的"
                            "营业日期后再合帐。"));
}

// What each connection is opened with, every time it is (a lost one is opened again later):
// the settings read anew, so that the module holds the password only while it connects.
CDatabase::ConnectSource SettingsSource() {
    return [] {
        try {
            return BuildConnectString(LoadSettings());
        } catch (const SettingsError& e) {
            throw CDBException("reading the connection settings", {{"08001", 0, e.what()}});
        }
    };
}

std::unique_ptr<CDatabase> OpenConnection(const char* name, const Settings& settings,
                                          const TargetInfo& target) {
    auto db = std::make_unique<CDatabase>();
    db->SetLoginTimeout(kLoginTimeoutSeconds);
    const std::string login = LoginSent(settings);
    const std::string as = login.empty() ? "" : " as " + login;
    try {
        if (!db->OpenEx(SettingsSource(), CDatabase::noOdbcDialog))
            throw UserError("cannot connect to " + DescribeTarget(settings) + as +
                                ": the driver did not open the connection",
                            CashierBox(Trouble::NoConnection));
    } catch (const CDBException& e) {
        // The trace keeps every record whole; the user gets the first one's message, without
        // the driver manager's and driver's names, and what to do.
        TraceDbException(std::string("cannot open ") + name, e, settings);
        std::string reason = HidePassword(kv::db::ErrorLine(e), settings);
        if (reason.empty()) reason = "the driver gave no reason";
        const std::string failed =
            "cannot connect to " + DescribeTarget(settings) + as + ": " + reason;
        const Advice advice = AdviseOnConnect(e, settings, target);
        if (advice.lines.empty())
            throw UserError(
                failed + "; check the connection settings (" + WhereSettingsAre(settings) + ")",
                CashierBox(advice.trouble));
        throw UserError(failed + "\n" + advice.lines, CashierBox(advice.trouble));
    }
    // What the connection reached; a password sent shows as *** only.
    kv::trace::Printf("KolvisarExport: %s connected to %s%s%s: %s\n", name,
                      DescribeTarget(settings).c_str(), as.c_str(),
                      settings.passwordSet ? " with PWD=***" : "", DescribeConnection(*db).c_str());
    db->SetQueryTimeout(kQueryTimeoutSeconds);
    return db;
}

// The reads of a check before any dialog, on a thread of their own under an operation watch:
// a server that stops answering after the connect (stalled storage, a paused machine) is given
// up at the deadline instead of holding the host's call for good. The calling thread only
// watches; the host's window waits as it did while the check ran on it. Errors: what the reads
// throw, a failure of the interrupted reads as their interruption (Category::NotAnswering).
void RunWatchedReads(CDatabase& db, const std::function<void()>& reads) {
    std::exception_ptr error;
    std::atomic<bool> done{false};
    kv::db::OperationWatch watch({&db});
    {
        std::jthread worker([&] {
            try {
                kv::db::RunReads(db, reads);
            } catch (...) {
                error = std::current_exception();
            }
            // A connection given up is freed by its own thread, once its blocked call returned.
            try {
                db.CloseAbandoned();
            } catch (const std::exception& e) {
                kv::trace::Write(std::string("db: closing a connection given up: ") + e.what() +
                                 "\n");
            }
            done = true;
        });
        while (!done.load() || watch.CancelInFlight()) {
            watch.Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (error) std::rethrow_exception(error);
}

// The cashier's line and the user's for a check given up at the deadline.
[[noreturn]] void ThrowNotAnswering(const char* what, const CDBException& e,
                                    const Settings& settings) {
    const long long seconds = kv::db::OperationWatch::DefaultDeadline().count() / 1000;
    throw UserError(DescribeTarget(settings) + " did not answer " + what + " within " +
                        std::to_string(seconds) + " s; no dialog was opened",
                    kv::db::CashierReason(e));
}

// QueryDb must reach the hotel's tables before a dialog opens: a database without them (an
// empty SQLite file that the driver has just made, the wrong PostgreSQL database) would
// otherwise fail in the first dialog with the statement on the cashier's screen. One query
// of the Room table that matches no row; a table the database does not know is SQLite's "no
// such table", PostgreSQL's 42P01 and SQL Server's 42S02. (Two columns: on PostgreSQL a lone
// "room" of a table room that lacks the column would read as the whole row.)
void CheckHotelTables(CDatabase& db, const Settings& settings) {
    try {
        RunWatchedReads(db, [&] {
            CRecordset probe(&db);
            probe.Open(CRecordset::snapshot,
                       "SELECT [Room], [Status1] FROM [dbo].[Room] WHERE 1 = 0");
            probe.Close();
        });
    } catch (const CDBException& e) {
        TraceDbException("checking the hotel tables", e, settings);
        if (e.GetCategory() == CDBException::Category::NotAnswering)
            ThrowNotAnswering("the check of the hotel tables", e, settings);
        if (HasState(e, {"42S02", "42P01"}) || Mentions(e, "no such table"))
            throw UserError(
                DescribeTarget(settings) + " has no hotel tables (Room): create them with " +
                    CreateHotelCommand() + ", or point the settings at the hotel database (" +
                    WhereSettingsAre(settings) + ")",
                CashierBox(Trouble::NoHotelTables));
        const std::string reason = HidePassword(kv::db::ErrorLine(e), settings);
        // A login without the workstations' rights (PostgreSQL's "permission denied").
        const std::string rights =
            HasState(e, {"42501"}) || Mentions(e, "permission denied")
                ? "\nthe login lacks the rights the module needs: grant them, or use a login made "
                  "with " +
                      CreateHotelCommand() + " --postgresql CONNINFO --workstation-role ROLE"
                : "";
        throw UserError(
            "cannot read the hotel tables of " + DescribeTarget(settings) + ": " + reason + rights,
            CashierBox(Trouble::HotelTablesUnreadable));
    }
}

// The target account must exist before a dialog opens onto it: without its profile the merge
// dialog names no one, its question reads "无此帐本" and every merge fails. The table is the one
// the merge dialog reads the target's name from: the guest profile for kind 0, the group
// profile for 1, the company and agent table for any other kind.
void CheckTargetAccount(CDatabase& db, const ExportArguments& args, const Settings& settings) {
    const int32_t kind = args.targetAcctType, acct = args.targetAcct;
    const char* table = kind == kv::codes::kGuestAccount   ? "GstProfile"
                        : kind == kv::codes::kGroupAccount ? "GrpProfile"
                                                           : "TaMain";
    bool exists = false;
    try {
        RunWatchedReads(db, [&] {
            CRecordset profile(&db);
            profile.Open(CRecordset::snapshot, ("SELECT [Acct] FROM [dbo].[" + std::string(table) +
                                                "] WHERE [Acct]=" + std::to_string(acct))
                                                   .c_str());
            exists = profile.GetRecordCount() > 0;
            profile.Close();
        });
    } catch (const CDBException& e) {
        TraceDbException("reading the target account", e, settings);
        if (e.GetCategory() == CDBException::Category::NotAnswering)
            ThrowNotAnswering("the read of the target account", e, settings);
        const std::string reason = HidePassword(kv::db::ErrorLine(e), settings);
        throw UserError("cannot read the target account " + std::to_string(acct) + " from " +
                            table + " of " + DescribeTarget(settings) + ": " + reason,
                        CashierBox(Trouble::HotelTablesUnreadable));
    }
    if (exists) return;
    throw UserError("the target account " + std::to_string(acct) + " (kind " +
                        std::to_string(kind) + ") does not exist: no row of " + table +
                        " has Acct " + std::to_string(acct) + "; no dialog was opened",
                    Gbk("目标帐户 " + std::to_string(acct) + " 不存在") +
                        Gbk("\n请在前台程序中选好目标帐户后再合帐。"));
}

// The connections of one call. Step 5 happens in the destructor, so it happens on every path.
class CallConnections {
  public:
    CallConnections(const Settings& settings) : settings_(settings) {}
    ~CallConnections() {
        SetConnections(nullptr, nullptr);
        Release(update, "UpdateDb");
        Release(query, "QueryDb");
    }
    CallConnections(const CallConnections&) = delete;
    CallConnections& operator=(const CallConnections&) = delete;

    std::unique_ptr<CDatabase> update, query;

  private:
    void Release(std::unique_ptr<CDatabase>& db, const char* name) noexcept {
        if (!db) return;
        try {
            db->Close();
        } catch (const CDBException& e) {
            TraceDbException(std::string("closing ") + name, e, settings_);
        } catch (const std::exception& e) {
            kv::trace::Printf("KolvisarExport: closing %s: %s\n", name, e.what());
        }
        db.reset();
    }
    const Settings& settings_;
};

// The QApplication the dialogs run on: the host's, or one made for this call.
class CallApplication {
  public:
    CallApplication() {
        QCoreApplication* existing = QCoreApplication::instance();
        if (existing) {
            if (!qobject_cast<QApplication*>(existing))
                throw std::runtime_error(
                    "the host runs a QCoreApplication without widgets; the dialogs cannot run");
            return;
        }
        // Without a platform Qt aborts the whole process: say so and return instead.
        if (!PlatformAvailable())
            throw UserError(
                "no display for the dialogs: set DISPLAY or WAYLAND_DISPLAY, or QT_QPA_PLATFORM "
                "(such as offscreen)",
                std::string());
        own_ = MakeCallApplication();
    }

  private:
    std::unique_ptr<QApplication> own_;
};

std::atomic<bool> g_inCall{false};

}  // namespace

void ApplyTraceSetting() noexcept {
    try {
        kv::trace::SetEnabled(LoadSettings().trace);
    } catch (...) {
        // Reported by the export, which reads the settings again.
    }
}

void RunExport(const ExportArguments& args, const std::function<void()>& roomSelection) noexcept {
    if (g_inCall.exchange(true)) {
        kv::trace::Write("KolvisarExport: called while a call is in progress; ignored\n");
        return;
    }
    // Amounts travel as text (platform/text/NumericLocale.h); the workers do the same.
    kv::text::CNumericLocale numericLocale;
    Settings settings;
    try {
        StoreArguments(args);
        CheckArguments(args);
        settings = LoadSettings();
        kv::trace::SetEnabled(settings.trace);
        kv::db::SetOperationDeadline(settings.deadlineSeconds * 1000);
        const TargetInfo target = InspectTarget(settings);
        CheckSqliteFile(settings, target);
        CallConnections connections(settings);
        connections.update = OpenConnection("UpdateDb", settings, target);
        connections.query = OpenConnection("QueryDb", settings, target);
        // Both are open: no copy of the password stays with the module (the connections read
        // the settings again to reconnect).
        settings.password.Wipe();
        settings.connectPasswords.Wipe();
        CheckHotelTables(*connections.query, settings);
        CheckTargetAccount(*connections.query, args, settings);
        SetConnections(connections.update.get(), connections.query.get());
        CallApplication application;
        roomSelection();
    } catch (const UserError& e) {
        // Each of its lines a trace line of its own.
        std::string lines = e.what();
        for (std::size_t at = 0; (at = lines.find('\n', at)) != std::string::npos; at += 17)
            lines.replace(at, 1, "\nKolvisarExport: ");
        kv::trace::Write("KolvisarExport: " + lines + "\n");
        TellFailure(e.what(), e.Box());
    } catch (const SettingsError& e) {
        kv::trace::Printf("KolvisarExport: %s; not connected\n", e.what());
        TellFailure(std::string(e.what()) + "; not connected", CashierBox(Trouble::Settings));
    } catch (const CDBException& e) {
        TraceDbException("database error", e, settings);
    } catch (const std::exception& e) {
        kv::trace::Printf("KolvisarExport: %s\n", HidePassword(e.what(), settings).c_str());
    } catch (...) {
        kv::trace::Write("KolvisarExport: unknown exception\n");
    }
    g_inCall = false;
}

}  // namespace kv::module
