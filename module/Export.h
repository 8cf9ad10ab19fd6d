// The algorithm of KolvisarExport (library/Kolvisar.cpp), as a function that tests can run
// with a step 4 of their own.
//
//   1. g_Host takes the arguments (a null text is the empty text; the texts are copied); a
//      target account <= 0 or a business date outside the years 1900 to 9999 ends the call
//      here, with one line on stderr (a negative account kind with a real account is valid);
//   2. the settings are read (module/Settings.h); an SQLite database file they name that is
//      missing or empty ends the call before the driver could create it; UpdateDb is created,
//      given a login timeout of 120 s, opened (traced with what it reached), and given a query
//      timeout of 300 s;
//   3. QueryDb the same way, and checked for the hotel tables (a query of Room that matches no
//      row): a database without them ends the call here, with one line on stderr; so does a
//      target account without a profile of its kind (GstProfile for kind 0, GrpProfile for 1,
//      TaMain for any other), named on stderr and in the box ("目标帐户 9999 不存在");
//   4. roomSelection() runs, with a QApplication present (one is made for the call when the
//      host has none, and deleted again before returning);
//   5. UpdateDb is closed and destroyed, then QueryDb: whatever happened in 2 to 4.
//
// For the whole call the thread reads and writes numbers with the C conventions (decimal
// point '.'), whatever locale the host or its QApplication set: amounts travel as text.
//
// Never throws. A failure ends the call after step 5: settings problems, a connection that
// cannot be opened and a missing display are reported by TellFailure (module/Failure.h): on
// stderr in one or two lines (what is wrong, with the driver's first message without its
// bracketed names and the login sent, and what to do: for an unknown data source where data
// sources are defined, for a refused login where the password goes) and the same in Chinese
// in a message box where a display shows one; in detail on the trace channel (every
// diagnostic record of a CDBException);
// anything that escapes step 4 goes to the trace channel only. The password never appears in
// either.
//
// REQUIRES: the calling thread is the one that runs the dialogs. A call made while another is
// in progress (the host's contract forbids it) changes nothing and is reported on the trace.
#pragma once

#include <cstdint>
#include <functional>

namespace kv::module {

inline constexpr int kLoginTimeoutSeconds = 120;
inline constexpr int kQueryTimeoutSeconds = 300;

struct ExportArguments {
    int32_t targetAcct = 0;
    int32_t targetRegister = 0;
    int32_t targetAcctType = 0;
    const char* targetFolio = nullptr;  // GBK, NUL-terminated; may be null
    const char* clerk = nullptr;        // GBK, NUL-terminated; may be null
    int64_t businessDate = 0;           // seconds since 1970-01-01 00:00 UTC
};

void RunExport(const ExportArguments& args, const std::function<void()>& roomSelection) noexcept;

// Switches the trace channel on when the settings say so; errors are left for the export to
// report. For library load, which traces before any call.
void ApplyTraceSetting() noexcept;

}  // namespace kv::module
