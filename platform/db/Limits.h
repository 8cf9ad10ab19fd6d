// The waits the layer bounds, in one place: a workstation must never wait without end on
// another one's locks, on a slow server, on a network that went silent or on a server that
// stopped answering.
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
//   an operation        90 s  the work of one watched operation up to its COMMIT (a merge, a
//                             reversal, a load): a server that has not answered by then, even
//                             one whose kernel still acknowledges every packet, is given up
//                             from the client side (kv::db::OperationWatch); the settings may
//                             shorten it (the `deadline` key)
//   a Cancel             1 s  after the cashier's Cancel, the running statement is given up
//                             the same way when it has not ended by then
//   commit outcome      90 s  after the reply to a COMMIT was lost, how long the outcome is
//                             looked for on the connection opened again, long enough for a
//                             standby to take over
//
// Tests shorten the limits through the environment: KOLVISAR_LOCK_WAIT_MS,
// KOLVISAR_STATEMENT_TIMEOUT_MS, KOLVISAR_IDLE_CHECK_MS, KOLVISAR_OUTCOME_CHECK_MS,
// KOLVISAR_DEADLINE_MS, KOLVISAR_TCP_USER_TIMEOUT_MS and KOLVISAR_CONNECT_TIMEOUT_MS (libpq
// counts whole seconds, at least 2), read where they apply; a value only ever shortens a limit.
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
inline constexpr int kOperationDeadlineMs = 90000;
inline constexpr int kCancelGraceMs = 1000;

// The limits in effect: the constants, or shorter ones from the environment.
int LockWaitMs();
int StatementTimeoutMs();
int IdleCheckMs();
int OutcomeCheckMs();
int TcpUserTimeoutMs();
int ConnectTimeoutSeconds();
// The deadline of an operation: the constant, shortened by the environment or by
// SetOperationDeadline, whichever is shortest.
int OperationDeadlineMs();
// The settings' deadline (ms; 0 or less: none), for the calls from now on. Thread use: set
// before the work it applies to starts.
void SetOperationDeadline(int ms);

// The libpq connection options for the network limits, as psqlODBC's pqopt takes them:
// "keepalives=1 keepalives_idle=15 ...".
std::string NetworkOptions();

}  // namespace kv::db
