// Setting the module-wide state (module/HostContext.h) without the export: for the export
// itself, and for tests and benchmarks that run dialogs or merge code directly.
#pragma once

#include "module/HostContext.h"

namespace kv::module {

// Makes UpdateDb() and QueryDb() return these connections (nullptr: none), which share their
// losses (CDatabase::ShareLossWith: a restart or a failover ends both sessions). The caller
// keeps ownership and must reset them before destroying the objects.
void SetConnections(CDatabase* update, CDatabase* query);

// For the lifetime of the object: g_Host is `host`, UpdateDb() is `update`, QueryDb() is
// `query`. The destructor restores the previous host context and connections. The connections
// stay owned by the caller and must outlive this object. Not for use inside a running export.
//
//   kvtest::TestDatabase db;
//   CDatabase update, query;  // opened on db.ConnectString()
//   HostContext host;
//   host.TargetAcct = 7; host.Clerk = kv::text::Gbk("张三");
//   kv::module::ScopedModuleState state(host, &update, &query);
class ScopedModuleState {
  public:
    ScopedModuleState(const HostContext& host, CDatabase* update, CDatabase* query);
    ~ScopedModuleState();
    ScopedModuleState(const ScopedModuleState&) = delete;
    ScopedModuleState& operator=(const ScopedModuleState&) = delete;

  private:
    HostContext savedHost_;
    CDatabase* savedUpdate_;
    CDatabase* savedQuery_;
};

}  // namespace kv::module
