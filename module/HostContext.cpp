/*
 * Holds the shared state behind two getters. SetConnections replaces both pointers together and
 * neither opens nor closes a connection.
 */
#include "module/HostContext.h"

#include "module/ModuleState.h"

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
}

}  // namespace kv::module
