/*
 * Each limit is worked out afresh on every call, so a change in the environment shows at the next
 * one. The operation deadline is also compared with a process-wide value that SetOperationDeadline
 * stores, and the libpq option string takes the TCP timeout in effect while its keepalive figures
 * stay constants.
 */
#include "platform/db/Limits.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/text/Format.h"

namespace kv::db {

namespace {

// The limit, or the environment's value when that is a shorter positive number of ms.
int Shortened(const char* variable, int limit) {
    const char* v = std::getenv(variable);
    if (!v || !*v) return limit;
    char* end = nullptr;
    const long ms = std::strtol(v, &end, 10);
    // Trailing text such as "500x" also leaves the limit alone. strtol saturates on overflow, so a
    // huge number ends at ms >= limit and the cast below fits an int.
    if (*end != '\0' || ms <= 0 || ms >= limit) return limit;
    return static_cast<int>(ms);
}

}  // namespace

int LockWaitMs() {
    return Shortened("KOLVISAR_LOCK_WAIT_MS", kLockWaitMs);
}

int StatementTimeoutMs() {
    return Shortened("KOLVISAR_STATEMENT_TIMEOUT_MS", kStatementTimeoutMs);
}

int IdleCheckMs() {
    return Shortened("KOLVISAR_IDLE_CHECK_MS", kIdleCheckMs);
}

int OutcomeCheckMs() {
    return Shortened("KOLVISAR_OUTCOME_CHECK_MS", kOutcomeCheckMs);
}

int TcpUserTimeoutMs() {
    return Shortened("KOLVISAR_TCP_USER_TIMEOUT_MS", kTcpUserTimeoutMs);
}

int ConnectTimeoutSeconds() {
    // Rounded up to whole seconds: 2500 ms gives 3499 / 1000 = 3, and 300 ms gives 1, raised to 2.
    const int ms = Shortened("KOLVISAR_CONNECT_TIMEOUT_MS", kConnectTimeoutSeconds * 1000);
    // libpq takes whole seconds and reads anything below 2 as 2.
    return std::max(2, (ms + 999) / 1000);
}

namespace {
std::atomic<int> g_settingsDeadlineMs{0};
}  // namespace

int OperationDeadlineMs() {
    const int limit = Shortened("KOLVISAR_DEADLINE_MS", kOperationDeadlineMs);
    const int set = g_settingsDeadlineMs.load();
    return set > 0 && set < limit ? set : limit;
}

void SetOperationDeadline(int ms) {
    g_settingsDeadlineMs = ms;
}

std::string NetworkOptions() {
    return kv::text::Format(
        "keepalives=1 keepalives_idle=%d keepalives_interval=%d keepalives_count=%d "
        "tcp_user_timeout=%d",
        kKeepaliveIdleSeconds, kKeepaliveIntervalSeconds, kKeepaliveCount, TcpUserTimeoutMs());
}

}  // namespace kv::db
