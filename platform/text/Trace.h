// The trace channel: the module's debug output. Silent unless switched on, by the
// environment variable KOLVISAR_TRACE (any value but an IsOffWord) or by SetEnabled (the
// settings file's "trace" entry); then each line goes to stderr, prefixed "kolvisar: ".
// Lines are GBK or ASCII; nothing secret may be written here (callers redact passwords).
#pragma once

#include <string>
#include <string_view>

namespace kv::trace {

// "", "0", "no", "off" and "false", in any case: the values that mean off.
bool IsOffWord(std::string_view value);

bool Enabled();
void SetEnabled(bool on);
// Writes text, each of its lines prefixed "kolvisar: " (the caller ends lines with '\n', as
// the framework's TRACE does; a missing last '\n' is added).
void Write(const std::string& text);
void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the value of every PWD=/Password= attribute of an ODBC connection string (blanks
// around the key allowed) and of the password keyword inside a pqopt attribute by "***".
std::string RedactConnectString(const std::string& connect);

}  // namespace kv::trace
