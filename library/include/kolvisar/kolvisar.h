/* kolvisar.h: the entry points of libkolvisar.so, the bill-combining module of the hotel
 * front office, for C and C++ hosts.
 *
 * A host either links the library (pkg-config kolvisar, or CMake find_package(Kolvisar) and
 * the target Kolvisar::kolvisar) and calls the functions, or loads it with dlopen and looks
 * them up with dlsym by the names KOLVISAR_EXPORT_SYMBOL, KOLVISAR_HISTORY_SYMBOL and
 * KOLVISAR_VERSION_SYMBOL into the pointer types below.
 *
 * Threads: call the functions on the thread of the host's QApplication when it has one (the
 * dialogs run on it); without one the module makes a QApplication for the call and removes it
 * before returning, and Qt then needs a display, or QT_QPA_PLATFORM. One call at a time per
 * process: a call made while another runs does nothing.
 *
 * Texts: every char text passed in is GBK, NUL-terminated and copied by the module; a null
 * pointer is an empty text. The module's own texts (dialogs, message boxes) are Chinese.
 *
 * Errors: no exception leaves the functions. When a call cannot show its dialogs (the
 * settings are refused, no connection, the database has no hotel tables, the arguments name
 * no account) it writes why on stderr in one or two lines beginning "kolvisar: ", shows the
 * same in a message box when a display is available, and returns. */
#ifndef KOLVISAR_KOLVISAR_H
#define KOLVISAR_KOLVISAR_H

#include <stdint.h>

#ifdef __cplusplus
#include <string>
#endif

/* The library defines KOLVISAR_API to export its entry points; for a host it is empty. */
#ifndef KOLVISAR_API
#define KOLVISAR_API
#endif

#ifdef __cplusplus
#define KOLVISAR_NOEXCEPT noexcept
extern "C" {
#else
#define KOLVISAR_NOEXCEPT
#endif

/* Runs the two dialogs of the bill combining (room selection, then the merge) and returns when
 * the cashier has finished.
 *   reserved1, reserved8  reserved by the host; ignored (pass 0)
 *   targetAcct            the account the postings are moved onto; above 0
 *   targetRegister        for a guest account (targetAcctType 0): the Register of the target
 *                         guest's stay; otherwise ignored
 *   targetAcctType        0 guest, 1 group, 2 company, 3 travel agent; any other value a special
 *                         account
 *   targetFolio           the target folio (bill) code, GBK
 *   clerk                 the cashier's name written into the moved postings, GBK
 *   businessDate          the business day, seconds since 1970-01-01 00:00 UTC (64 bits; the
 *                         years 1900 to 9999); written into the date columns as local date and
 *                         time */
KOLVISAR_API void KolvisarExport(int32_t reserved1, int32_t targetAcct, int32_t targetRegister,
                                 int32_t targetAcctType, const char* targetFolio, const char* clerk,
                                 int64_t businessDate, int32_t reserved8) KOLVISAR_NOEXCEPT;

/* The history of the combinings made onto the target account: the same arguments, the same
 * rules, its own dialogs. */
KOLVISAR_API void KolvisarHistory(int32_t reserved1, int32_t targetAcct, int32_t targetRegister,
                                  int32_t targetAcctType, const char* targetFolio,
                                  const char* clerk, int64_t businessDate,
                                  int32_t reserved8) KOLVISAR_NOEXCEPT;

/* KolvisarExport and KolvisarHistory, as found with dlsym. */
typedef void (*KOLVISAR_EXPORT_FN)(int32_t reserved1, int32_t targetAcct, int32_t targetRegister,
                                   int32_t targetAcctType, const char* targetFolio,
                                   const char* clerk, int64_t businessDate, int32_t reserved8);

#ifdef __cplusplus
}
#endif

#define KOLVISAR_EXPORT_SYMBOL "KolvisarExport"
#define KOLVISAR_HISTORY_SYMBOL "KolvisarHistory"

/* VersionInfor has C++ linkage and is exported under its mangled name only, for GCC's
 * libstdc++ with the C++11 string ABI; a host calling it must be built with the same. */
#define KOLVISAR_VERSION_SYMBOL \
    "_Z12VersionInforPNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES5_S5_"

#ifdef __cplusplus
#if defined(_GLIBCXX_USE_CXX11_ABI) && !_GLIBCXX_USE_CXX11_ABI
#error "VersionInfor needs libstdc++'s C++11 string ABI (_GLIBCXX_USE_CXX11_ABI=1)"
#endif

/* Sets *version to "1.0", *date to "10/26/2001" and *name to "Kolvisar.dll" (a null pointer is
 * skipped) and touches nothing else: no settings, no connection, no window. Any thread. */
KOLVISAR_API void VersionInfor(std::string* version, std::string* date, std::string* name);

typedef void (*KOLVISAR_VERSION_FN)(std::string* version, std::string* date, std::string* name);
#endif

#endif /* KOLVISAR_KOLVISAR_H */
