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
//   connecting          10 s  each server named (libpq connect_timeout), so that a silent
//                             first server of a list does not hold up the next one
//   idle connection      5 s  a connection unused for longer is checked with one round trip
//                             before an operation's first statement
//                             (CDatabase::PrepareForOperation)
//   commit outcome      90 s  after the reply to a COMMIT was lost, how long the outcome is
//                             looked for on the connection opened again, long enough for a
//                             standby to take over
//
// Tests shorten the lock, statement, idle and outcome limits through the environment:
// KOLVISAR_LOCK_WAIT_MS, KOLVISAR_STATEMENT_TIMEOUT_MS, KOLVISAR_IDLE_CHECK_MS and
// KOLVISAR_OUTCOME_CHECK_MS, read where they apply; a value only ever shortens a limit.
#pragma once

#include <string>

namespace kv::db {

inline constexpr int kLockWaitMs = 15000;
inline constexpr int kStatementTimeoutMs = 60000;
inline constexpr int kKeepaliveIdleSeconds = 15;
inline constexpr int kKeepaliveIntervalSeconds = 5;
inline constexpr int kKeepaliveCount = 3;
inline constexpr int kTcpUserTimeoutMs = 30000;
inline constexpr int kConnectTimeoutSeconds = 10;
inline constexpr int kIdleCheckMs = 5000;
inline constexpr int kOutcomeCheckMs = 90000;

// The limits in effect: the constants, or shorter ones from the environment.
int LockWaitMs();
int StatementTimeoutMs();
int IdleCheckMs();
int OutcomeCheckMs();

// The libpq connection options for the network limits, as psqlODBC's pqopt takes them:
// "keepalives=1 keepalives_idle=15 ...".
std::string NetworkOptions();

}  // namespace kv::db
