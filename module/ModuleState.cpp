/*
 * Swaps the module-wide state for a scope. The initialisers save the old values before the body
 * overwrites them, so nested scopes must end in reverse order.
 */
#include "module/ModuleState.h"

namespace kv::module {

ScopedModuleState::ScopedModuleState(const HostContext& host, CDatabase* update, CDatabase* query)
    : savedHost_(g_Host), savedUpdate_(UpdateDb()), savedQuery_(QueryDb()) {
    g_Host = host;
    SetConnections(update, query);
}

ScopedModuleState::~ScopedModuleState() {
    SetConnections(savedUpdate_, savedQuery_);
    g_Host = savedHost_;
}

}  // namespace kv::module
