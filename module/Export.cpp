#include "module/Export.h"

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

#include "module/HostContext.h"
#include "module/ModuleState.h"
#include "module/Settings.h"
#include "platform/db/Database.h"
#include "platform/db/Exception.h"
#include "platform/db/Recordset.h"
#include "platform/text/Cut.h"
#include "platform/text/Trace.h"
#include "platform/ui/ErrorText.h"

namespace kv::module {

namespace {

// A problem the user has to mend (settings, data source, display): besides the trace, it gets
// one line on stderr, since the trace channel is usually off.
class UserError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The settings file the user edits: the one read, or where one would be read.
std::string SettingsFileName(const Settings& settings) {
    return settings.file.empty() ? FindSettingsFile().path : settings.file;
}

// For messages: where the user changes the settings.
std::string WhereSettingsAre(const Settings& settings) {
    std::string file = SettingsFileName(settings);
    return "KOLVISAR_DSN, KOLVISAR_CONNECT, KOLVISAR_UID, KOLVISAR_PWD" +
           (file.empty() ? std::string() : " or the settings file " + file);
}

// "in the settings file F" or "in the settings file", for advice naming one of its keys.
std::string InSettingsFile(const Settings& settings) {
    std::string file = SettingsFileName(settings);
    return "in the settings file" + (file.empty() ? std::string() : " " + file);
}

bool HasState(const CDBException& e, std::initializer_list<const char*> states) {
    for (const DiagnosticRecord& r : e.Records())
        for (const char* state : states)
            if (r.sqlState == state) return true;
    return false;
}

bool MentionsText(const CDBException& e, const char* text) {
    for (const DiagnosticRecord& r : e.Records())
        if (r.message.find(text) != std::string::npos) return true;
    return false;
}

// What the user does about a connection that failed, for the failures a new installation
// meets: a data source that is not defined, and a login the server refuses. Empty for the
// others, which get the general pointer at the settings.
std::string ConnectAdvice(const CDBException& e, const Settings& settings) {
    if (HasState(e, {"IM002"})) {
        const char* odbcIni = std::getenv("ODBCINI");
        const std::string userFile = odbcIni && *odbcIni
                                         ? std::string("$ODBCINI (") + odbcIni + ")"
                                         : std::string("~/.odbc.ini ($ODBCINI when set)");
        return "data sources are defined in " + userFile +
               " and /etc/odbc.ini; name another with KOLVISAR_DSN or \"dsn =\" " +
               InSettingsFile(settings) +
               ", or give a whole connection string with KOLVISAR_CONNECT or \"connect =\" there";
    }
    if (HasState(e, {"28000", "28P01"}) || MentionsText(e, "password authentication failed")) {
        return "the login was refused: give its password as \"pwd =\" " + InSettingsFile(settings) +
               " (mode 600) or in KOLVISAR_PWD, and the login as \"uid =\" there or in "
               "KOLVISAR_UID";
    }
    return "";
}

// Each line of the message on stderr, after the module's name.
void TellUser(const std::string& message) {
    for (std::size_t at = 0; at <= message.size();) {
        std::size_t end = std::min(message.find('\n', at), message.size());
        std::fprintf(stderr, "kolvisar: %.*s\n", static_cast<int>(end - at), message.data() + at);
        at = end + 1;
    }
    std::fflush(stderr);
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
                        "); an account number above 0 is needed; nothing was opened");
    if (args.businessDate < kFirstBusinessDate || args.businessDate >= kPastLastBusinessDate)
        throw UserError("the business date " + std::to_string(args.businessDate) +
                        " (seconds since 1970) is outside the years 1900 to 9999; nothing was "
                        "opened");
}

std::unique_ptr<CDatabase> OpenConnection(const char* name, const Settings& settings,
                                          const std::string& connect) {
    auto db = std::make_unique<CDatabase>();
    db->SetLoginTimeout(kLoginTimeoutSeconds);
    try {
        if (!db->OpenEx(connect, CDatabase::noOdbcDialog))
            throw UserError("cannot connect to " + DescribeTarget(settings) +
                            ": the driver did not open the connection");
    } catch (const CDBException& e) {
        // The trace keeps every record whole; the user gets the first one's message, without
        // the driver manager's and driver's names, and what to do.
        TraceDbException(std::string("cannot open ") + name, e, settings);
        std::string reason = kv::ui::ErrorLine(e);
        if (reason.empty()) reason = "the driver gave no reason";
        const std::string failed =
            "cannot connect to " + DescribeTarget(settings) + ": " + HidePassword(reason, settings);
        const std::string advice = ConnectAdvice(e, settings);
        throw UserError(advice.empty() ? failed + "; check the connection settings (" +
                                             WhereSettingsAre(settings) + ")"
                                       : failed + "\n" + advice);
    }
    db->SetQueryTimeout(kQueryTimeoutSeconds);
    return db;
}

// QueryDb must reach the hotel's tables before a dialog opens: a database without them (an
// empty SQLite file that the driver has just made, the wrong PostgreSQL database) would
// otherwise fail in the first dialog with the statement on the cashier's screen. One query
// of the Room table that matches no row; a table the database does not know is SQLite's "no
// such table", PostgreSQL's 42P01 and SQL Server's 42S02. (Two columns: on PostgreSQL a lone
// "room" of a table room that lacks the column would read as the whole row.)
void CheckHotelTables(CDatabase& db, const Settings& settings) {
    try {
        CRecordset probe(&db);
        probe.Open(CRecordset::snapshot, "SELECT [Room], [Status1] FROM [dbo].[Room] WHERE 1 = 0");
        probe.Close();
    } catch (const CDBException& e) {
        TraceDbException("checking the hotel tables", e, settings);
        if (HasState(e, {"42S02", "42P01"}) || MentionsText(e, "no such table"))
            throw UserError(DescribeTarget(settings) +
                            " has no hotel tables (Room): create them with schema/create-hotel, "
                            "or point the settings at the hotel database (" +
                            WhereSettingsAre(settings) + ")");
        throw UserError("cannot read the hotel tables of " + DescribeTarget(settings) + ": " +
                        HidePassword(kv::ui::ErrorLine(e), settings));
    }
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
        if (Unset("QT_QPA_PLATFORM") && Unset("DISPLAY") && Unset("WAYLAND_DISPLAY"))
            throw UserError(
                "no display for the dialogs: set DISPLAY or WAYLAND_DISPLAY, or QT_QPA_PLATFORM "
                "(such as offscreen)");
        static int argc = 1;
        static char name[] = "kolvisar";
        static char* argv[] = {name, nullptr};
        own_ = std::make_unique<QApplication>(argc, argv);
    }

  private:
    static bool Unset(const char* name) {
        const char* v = std::getenv(name);
        return !v || !*v;
    }
    std::unique_ptr<QApplication> own_;
};

// Amounts travel as text read with atof and written with "%-12.2lf", which follow LC_NUMERIC.
// A QApplication sets the process locale from the environment, so with LANG=de_DE.UTF-8
// "12.50" would read as 12 and 1234.5 be written "1234,50". For the call, this thread uses
// the C numeric conventions, whatever the host's locale; the host's own locale is untouched.
class CallNumericLocale {
  public:
    CallNumericLocale() {
        locale_t current = duplocale(uselocale(static_cast<locale_t>(nullptr)));
        if (current == static_cast<locale_t>(nullptr)) return;
        locale_ = newlocale(LC_NUMERIC_MASK, "C", current);
        if (locale_ == static_cast<locale_t>(nullptr)) {
            freelocale(current);
            return;
        }
        previous_ = uselocale(locale_);
    }
    ~CallNumericLocale() {
        if (locale_ == static_cast<locale_t>(nullptr)) return;
        uselocale(previous_);
        freelocale(locale_);
    }
    CallNumericLocale(const CallNumericLocale&) = delete;
    CallNumericLocale& operator=(const CallNumericLocale&) = delete;

  private:
    locale_t locale_ = static_cast<locale_t>(nullptr);
    locale_t previous_ = static_cast<locale_t>(nullptr);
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
    CallNumericLocale numericLocale;
    Settings settings;
    try {
        StoreArguments(args);
        CheckArguments(args);
        settings = LoadSettings();
        kv::trace::SetEnabled(settings.trace);
        const std::string connect = BuildConnectString(settings);
        CallConnections connections(settings);
        connections.update = OpenConnection("UpdateDb", settings, connect);
        connections.query = OpenConnection("QueryDb", settings, connect);
        CheckHotelTables(*connections.query, settings);
        SetConnections(connections.update.get(), connections.query.get());
        CallApplication application;
        roomSelection();
    } catch (const UserError& e) {
        std::string line = e.what();
        std::replace(line.begin(), line.end(), '\n', ' ');
        kv::trace::Printf("KolvisarExport: %s\n", line.c_str());
        TellUser(e.what());
    } catch (const SettingsError& e) {
        kv::trace::Printf("KolvisarExport: %s; not connected\n", e.what());
        TellUser(std::string(e.what()) + "; not connected");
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
