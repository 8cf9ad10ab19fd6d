// The host context and the two database connections: the module-wide state that every dialog
// and record user reaches directly.
//
// g_Host lives as long as the library. Before the first KolvisarExport call its strings are
// empty and its numbers are 0 (BusinessDate is CTime(0)). Each call overwrites all six fields
// before anything else happens; nothing resets them afterwards.
//
// UpdateDb() and QueryDb() are the connections of the KolvisarExport call in progress:
//   UpdateDb()  the merge transaction and every record set that writes;
//   QueryDb()   every read (it never joins the merge transaction).
// Both are opened by the export (UpdateDb first) and closed and destroyed before it returns.
// They are non-null and open only during a KolvisarExport call (or inside a ScopedModuleState,
// module/ModuleState.h, which tests and benchmarks use); otherwise they return nullptr. The
// module owns them: callers never delete or close them and keep no pointer beyond the call.
//
// Thread use: only the host thread that called KolvisarExport; one call at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/Time.h"
#include "records/Codes.h"

class CDatabase;

struct HostContext {
    int32_t TargetAcct = 0;      // the account that receives the combined postings
    int32_t TargetRegister = 0;  // the target guest's stay; read only when TargetAcctType is 0
    int32_t TargetAcctType = 0;  // TargetAccountKind; anything else is a special account
    std::string TargetFolio;     // GBK: the Code of the target's FOLIO row
    std::string Clerk;           // GBK: written into the clerk columns of every row written
    CTime BusinessDate{0};       // written into the date columns of every row written
};

extern HostContext g_Host;

CDatabase* UpdateDb();
CDatabase* QueryDb();
