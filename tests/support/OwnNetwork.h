// A network namespace of the calling process's own, for faults of the network made from outside
// the module: servers started afterwards and the module reach each other on its loopback alone,
// and nftables rules added there reach nothing else on the machine.
#pragma once

namespace kvtest {

// Moves the process into a new network namespace and brings its loopback up; whether it did.
// Needs CAP_SYS_ADMIN (root). REQUIRES: the process has one thread (call it before main or
// before any thread starts), as unshare(CLONE_NEWNET) moves the calling thread only.
bool EnterNetworkNamespace();

}  // namespace kvtest
