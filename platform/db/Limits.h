// The waits the layer bounds, in one place and without settings: a workstation must never
// wait without end on another one's locks, on a slow server or on a network that went silent.
//
//   lock waits          15 s  PostgreSQL lock_timeout (every connection), SQLite busy timeout
//                             (the driver's Timeout: it waits about twice its value, so half),
//                             SQL Server SET LOCK_TIMEOUT
//   statement time      60 s  every statement of a write transaction (PostgreSQL
//                             statement_timeout, local to the transaction)
//   silent network            PostgreSQL connections: TCP keepalive probes after 15 s idle,
//                             every 5 s, 3 unanswered end the connection; data left
//                             unacknowledged for 30 s ends it (TCP user timeout)
//
// Tests shorten the first two through the environment: KOLVISAR_LOCK_WAIT_MS and
// KOLVISAR_STATEMENT_TIMEOUT_MS, read at every connection; a value only ever shortens a limit.
#pragma once

#include <string>

namespace kv::db {

inline constexpr int kLockWaitMs = 15000;
inline constexpr int kStatementTimeoutMs = 60000;
inline constexpr int kKeepaliveIdleSeconds = 15;
inline constexpr int kKeepaliveIntervalSeconds = 5;
inline constexpr int kKeepaliveCount = 3;
inline constexpr int kTcpUserTimeoutMs = 30000;

// The limits in effect: the constants, or shorter ones from the environment.
int LockWaitMs();
int StatementTimeoutMs();

// The libpq connection options for the network limits, as psqlODBC's pqopt takes them:
// "keepalives=1 keepalives_idle=15 ...".
std::string NetworkOptions();

}  // namespace kv::db
