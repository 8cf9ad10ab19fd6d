// libkolvisar.so: library load and unload, and the exports. Everything else in the library is
// hidden (kolvisar.map). The public header declares them, so that its declarations are the
// definitions' own.
#define KOLVISAR_API __attribute__((visibility("default")))
#include "kolvisar/kolvisar.h"

#include <cstdint>
#include <string>

#include "dialogs/RunHistory.h"
#include "dialogs/RunRoomSelection.h"
#include "module/Export.h"
#include "platform/text/Trace.h"

namespace {

__attribute__((constructor)) void OnLoad() {
    kv::module::ApplyTraceSetting();
    kv::trace::Write("KOLVISAR.DLL Initializing!\n");
}

__attribute__((destructor)) void OnUnload() {
    kv::trace::Write("KOLVISAR.DLL Terminating!\n");
}

}  // namespace

// Arguments 1 and 8 are reserved by the host and ignored.
extern "C" void KolvisarExport(int32_t /*reserved1*/, int32_t targetAcct, int32_t targetRegister,
                               int32_t targetAcctType, const char* targetFolio, const char* clerk,
                               int64_t businessDate, int32_t /*reserved8*/) noexcept {
    kv::module::RunExport(
        {targetAcct, targetRegister, targetAcctType, targetFolio, clerk, businessDate},
        [] { RunRoomSelection(); });
}

// The combine history of the target account: the same arguments, settings, connections and
// handling as KolvisarExport; only the dialog differs.
extern "C" void KolvisarHistory(int32_t /*reserved1*/, int32_t targetAcct, int32_t targetRegister,
                                int32_t targetAcctType, const char* targetFolio, const char* clerk,
                                int64_t businessDate, int32_t /*reserved8*/) noexcept {
    kv::module::RunExport(
        {targetAcct, targetRegister, targetAcctType, targetFolio, clerk, businessDate},
        [] { RunHistory(); });
}

// C++ linkage: found only under its mangled name. Touches nothing but the three strings; the
// third is written first. A null pointer is skipped.
void VersionInfor(std::string* version, std::string* date, std::string* name) {
    if (name) *name = "Kolvisar.dll";
    if (version) *version = "1.0";
    if (date) *date = "10/26/2001";
}
