/*
 * Turns the host's command line into an Options value and supplies the text printed for --help.
 * ParseOptions walks argv once, splits each argument into a name and a value, and converts the
 * value by option: numbers through ParseInt32, days through LocalMidnight, folio and clerk from
 * UTF-8 to GBK. The first bad argument ends the walk with a one-line message in *error and no
 * Options. Days are handled as the local time zone's midnight in seconds, whether given or
 * defaulted to today.
 */
#include "host/Options.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/DialogHelp.h"
#include "platform/text/Gbk.h"

namespace kv::host {

namespace {

// Takes decimal text with an optional sign and gives nullopt for anything that is not wholly a
// number in the 32-bit range. The empty string is refused up front because strtoll would read it
// as 0 and leave *end at the terminator, which looks like success.
std::optional<int32_t> ParseInt32(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would reject a good number.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    // Each test catches a different input: errno a number too long even for long long, *end
    // trailing characters as in "12x", and the bounds a number such as 2147483648, which long long
    // holds but int32_t does not.
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

// "YYYY-MM-DD" by its form alone: digits and two dashes.
bool HasDateForm(const std::string& text) {
    // Used only to choose the error message: "2026-02-30" has the form and is reported as a day
    // that does not exist, while "2026-2-3" is reported as badly written.
    if (text.size() != 10) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 4 || i == 7;
        // The cast matters because isdigit is undefined for negative values, which bytes of
        // non-ASCII text can be where char is signed.
        if (dash ? text[i] != '-' : !std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

}  // namespace

std::optional<int64_t> LocalMidnight(const std::string& date) {
    int year = 0, month = 0, day = 0;
    char tail = 0;
    // Exactly three conversions are required; the final %c exists to catch a leftover character.
    // "2026-01-1x" passes the length and dash tests, but %2d stops after the 1 and %c takes the x,
    // giving 4.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-' ||
        std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) != 3) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // Lets mktime work out whether daylight-saving time applies on that day; the 0 from the
    // initialiser would assert standard time and shift summer dates by an hour.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    // mktime rewrites tm with the normalised date, so comparing the fields afterwards exposes
    // impossible days: 2026-02-30 comes back as 2 March, and tm_mon is 2 instead of 1. The hour is
    // deliberately not compared.
    if (t == static_cast<std::time_t>(-1) || tm.tm_year != year - 1900 || tm.tm_mon != month - 1 ||
        tm.tm_mday != day) {
        return std::nullopt;  // mktime normalised an impossible day
    }
    // A zone that skips midnight (a daylight-saving change at 00:00) gives the first hour
    // that exists; mktime has already moved to it.
    return static_cast<int64_t>(t);
}

int64_t TodayLocalMidnight() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    // localtime_r filled in the flag for the present moment. On a day when the clocks change,
    // midnight may have had the other offset, so mktime has to decide afresh.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

// Returns nullopt only after setting *error, so error must not be null; on success *error is left
// untouched. A repeated option overwrites its earlier value. --help and --version just set flags
// and the walk goes on, so a bad option after them still makes the call fail.
std::optional<Options> ParseOptions(int argc, char** argv, std::string* error) {
    Options options;
    bool haveDate = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        if (arg.rfind("--", 0) == 0) {
            // Only the first equals sign separates, so "--folio=a=b" yields the name --folio and
            // the value "a=b".
            std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                inlineValue = true;
            }
        }
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        if (arg == "--history") {
            options.history = true;
            continue;
        }
        // These names must stay in step with the chain of comparisons further down. A name added
        // only here would reach the last branch, be parsed as a number and be stored in
        // options.type.
        static const char* const kValued[] = {"--library", "--script", "--acct",  "--register",
                                              "--type",    "--folio",  "--clerk", "--date"};
        bool valued = false;
        for (const char* name : kValued) valued = valued || arg == name;
        if (!valued) {
            *error = "unknown option " + std::string(argv[i]) + " (see --help)";
            return std::nullopt;
        }
        // The flag, not an empty value, tells whether one was given: "--folio=" passes an empty
        // text on purpose and must not swallow the next argument.
        if (!inlineValue) {
            if (i + 1 >= argc) {
                *error = "option " + arg + " needs a value";
                return std::nullopt;
            }
            // Advancing i keeps the value from being read as an option in the next round. It is
            // taken whatever it looks like, so "--acct -5" gives -5.
            value = argv[++i];
        }
        if (arg == "--library") {
            options.library = value;
        } else if (arg == "--script") {
            options.script = value;
        } else if (arg == "--folio") {
            options.folio = kv::text::GbkFromUtf8(value);
        } else if (arg == "--clerk") {
            options.clerk = kv::text::GbkFromUtf8(value);
        } else if (arg == "--date") {
            std::optional<int64_t> date = LocalMidnight(value);
            if (!date) {
                *error = HasDateForm(value) ? "--date " + value + ": that day does not exist"
                                            : "--date wants a day as YYYY-MM-DD, not " + value;
                return std::nullopt;
            }
            options.date = *date;
            haveDate = true;
        } else {
            // Only --acct, --register and --type get this far. An empty value, as in "--acct=", is
            // refused by ParseInt32 and does not become 0.
            std::optional<int32_t> number = ParseInt32(value);
            if (!number) {
                *error = arg + " wants a 32-bit integer, not " + value;
                return std::nullopt;
            }
            (arg == "--acct"       ? options.acct
             : arg == "--register" ? options.reg
                                   : options.type) = *number;
        }
    }
    // A separate flag is needed because 0 and negative numbers are valid days too (1970-01-01 and
    // earlier), so no value of options.date could mean "not given".
    if (!haveDate) options.date = TodayLocalMidnight();
    return options;
}

// The installed library's path is joined in as an adjacent literal, so KOLVISAR_INSTALLED_LIBRARY
// has to be a string literal. The dialog list is generated at each call, but the option list is
// plain text: an option added to ParseOptions must be described here by hand. Inside the raw
// literals line breaks and blanks are printed as they stand, and a closing parenthesis directly
// followed by a double quote would end the literal.
std::string HelpText() {
    return R"(usage: kolvisar-host [OPTIONS]

Loads the bill-combining module and calls its export KolvisarExport with the target account
given below, as the front-office application does; the module's dialogs run on this program's
display. With --script the dialogs are driven by an automation script, on Qt's offscreen
platform when there is no display (QT_QPA_PLATFORM, when set, chooses the platform).

options:
  --library PATH      the module library (default: libkolvisar.so next to this program, the
                      installed one, )" KOLVISAR_INSTALLED_LIBRARY R"( from this program's
                      folder, else the one of the build tree)
  --version           print "version: VERSION DATE NAME" from the library's VersionInfor, exit
  --history           call KolvisarHistory (the combine history of the target account)
                      instead of KolvisarExport, with the same arguments
  --acct N            target account number (default 0)
  --register N        registration number of the target guest's stay (default 0)
  --type N            target account kind: 0 guest, 1 group, 2 company, 3 travel agent,
                      other values a special account (default 0)
  --folio TEXT        target folio code (UTF-8; passed to the module in GBK)
  --clerk TEXT        clerk (UTF-8; passed in GBK)
  --date YYYY-MM-DD   business date, passed as local midnight (default today)
  --script FILE       run the automation script FILE while the module's dialogs are open
  --help, -h          this text

exit status: 0 the export returned after showing its dialogs; 1 it returned without opening
any (it could not read its settings, connect, or find the hotel tables, and printed why on
stderr), with or without a script; 2 bad options, no display, or the library or a symbol is
missing; 3 the script failed or could not be read (its error is printed on stderr as
"script error: line N: REASON" or "script error: cannot read the script FILE: REASON").

automation scripts: UTF-8 text, one action a line; blank lines and lines beginning with "#"
are skipped; arguments are separated by blanks and "..." holds an argument with blanks. Each
action waits up to 10 seconds for the window it needs. Controls are named by their ids.
  dialog ID            wait until the dialog with template id ID is the active modal window;
                       the following actions address its controls
  type ID TEXT         replace the text of edit box ID with TEXT, typed with the keyboard
  select ID [ITEM ...] make exactly these items of list box ID selected (by texts), with
                       mouse clicks (ctrl held) that raise the selection changes; no item
                       clears the selection
  key ID KEY           give control ID the focus and press KEY: space, enter, escape, or one
                       letter or digit
  click ID             click button ID (it must be visible and enabled)
  tree ID PATH         select the node of tree ID at PATH, levels joined by "/"
                       (全部房间/101/张三), with a mouse click; parents are expanded
  cell ID COL ROW      click cell COL, ROW of grid ID (ROW 0 is the header row)
  tick ID ROW 0|1      set the tick box in column 1 of row ROW of grid ID, clicking it when it
                       differs
  rows ID [ROW ...]    select exactly these whole rows of grid ID (clicks on the row headers,
                       ctrl held for the second and later ones)
  answer BUTTON        wait for a message box and press ok, yes, no or cancel
  expect ID TEXT       fail unless the text of control ID is exactly TEXT, blanks included
                       (a list box: its selected items joined by ","; a tree: the selected
                       node's path)
  expect-trimmed ID TEXT
                       the same, without the trailing blanks of either side (amounts such
                       as the total are shown padded to a width)
  dump ID              print grid ID as tab-separated rows, header row first; or the items
                       of a list box, or of a tree as paths, one a line
  shot FILE            save a PNG picture of the active window
  wait MS              wait MS milliseconds
Every message box that opens is printed as "message: TEXT", followed by one line
"detail: LINE" for each line of its informative text, if it has one. When an action fails, or the
script ends while a module window is still open, the error is printed on stderr, the module's
windows are closed with cancel so that the export returns, and the exit status is 3.

the module's dialogs and the ids of their controls (id, kind, label):
)" + DialogHelpText() +
           R"(
environment:
  read by the module (each call):
    KOLVISAR_SETTINGS   the settings file (default $XDG_CONFIG_HOME/kolvisar/kolvisar.conf,
                        or ~/.config/kolvisar/kolvisar.conf; XDG_CONFIG_HOME and HOME)
    KOLVISAR_DSN        the ODBC data source (default vantordb)
    KOLVISAR_CONNECT    a whole ODBC connection string, used in place of the data source
    KOLVISAR_UID        the login (default SA: UID=SA is sent, over the data source's own)
    KOLVISAR_PWD        the password (PostgreSQL: ~/.pgpass works too)
    KOLVISAR_TRACE      1 (any value but 0, no, off, false): the trace on stderr
    KOLVISAR_TRACE_ODBC 1 with the trace on: every ODBC call too
  read by the driver manager: ODBCINI (the user's odbc.ini, default .odbc.ini in the login's
    home, whatever HOME says), ODBCSYSINI (the folder of the system's odbc.ini and
    odbcinst.ini, default /etc); odbcinst -j prints the files it reads
  read by the host and the module: DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM (the window
    system; on offscreen, or with none, the module shows no message boxes of its own)
)";
}

}  // namespace kv::host
