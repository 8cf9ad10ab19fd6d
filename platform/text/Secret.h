// Secret: a text that holds a password. Its bytes live in one buffer of its own, wiped
// (explicit_bzero) when it is wiped, emptied, destroyed, grown into a larger one or moved from,
// so that a password the module has finished with stays in none of the memory it owns (the
// drivers keep their own copies: only keeping the process out of core files protects those).
// It is never printed: a stream shows "***".
//
// SplitConnectSecrets takes the password attributes (PWD, Password, as the driver manager reads
// keys: any case, blanks around) out of an ODBC connection string, so that everything else of
// it can go through plain strings (parsed, completed, traced) and the password only into the
// text given to the driver. A password inside psqlODBC's pqopt={...} (libpq's password=) stays
// in the rest: give it as PWD to have it wiped.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace kv::text {

class Secret {
  public:
    Secret() = default;
    Secret(std::string_view text);  // NOLINT: a text assigns, as to a std::string
    Secret(const char* text) : Secret(std::string_view(text)) {}
    Secret(const Secret& other) : Secret(other.View()) {}
    Secret(Secret&& other) noexcept;
    Secret& operator=(const Secret& other);
    Secret& operator=(Secret&& other) noexcept;
    ~Secret();

    Secret& operator+=(std::string_view text);
    std::string_view View() const { return {data_ ? data_ : "", size_}; }
    // NUL-terminated.
    const char* c_str() const { return data_ ? data_ : ""; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Empties it; the bytes it held are zeroed.
    void Wipe();

    friend bool operator==(const Secret& a, std::string_view b) { return a.View() == b; }

  private:
    void Grow(std::size_t needed);
    char* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;  // capacity_ counts the terminating NUL
};

// "***", whatever it holds.
std::ostream& operator<<(std::ostream& out, const Secret& secret);

// Where the value of an ODBC connection string's attribute that starts at `value` ends: at the
// next ';' or the end, or after the closing brace of a {braced} value ("}}" is a brace in it).
std::size_t ConnectValueEnd(std::string_view connect, std::size_t value);

struct ConnectSecrets {
    std::string rest;      // the other attributes, each as written and followed by ';'
    Secret passwords;      // the password attributes, "PWD=...;" each as written
    std::string redacted;  // the password attributes as a trace shows them: "PWD=***;"
    std::string shown;     // the whole text as written, each password value "***"
};
ConnectSecrets SplitConnectSecrets(std::string_view connect);

}  // namespace kv::text
