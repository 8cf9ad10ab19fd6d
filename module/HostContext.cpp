#include "module/HostContext.h"

#include "module/ModuleState.h"
#include "platform/db/Database.h"

HostContext g_Host;

namespace {
CDatabase* g_updateDb = nullptr;
CDatabase* g_queryDb = nullptr;
}  // namespace

CDatabase* UpdateDb() {
    return g_updateDb;
}
CDatabase* QueryDb() {
    return g_queryDb;
}

namespace kv::module {

void SetConnections(CDatabase* update, CDatabase* query) {
    g_updateDb = update;
    g_queryDb = query;
    // A restart or a failover ends both sessions: a loss seen on either reopens both.
    if (update && query && update != query) update->ShareLossWith(*query);
}

}  // namespace kv::module
