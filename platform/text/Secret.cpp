/*
 * Holds password text in a malloc buffer that is zeroed before it is freed, and cuts connection
 * strings into attributes so that passwords land only in such a buffer. Assignment and
 * construction from text go through operator+=, which calls Grow for room. SplitConnectSecrets
 * finds each value's end with ConnectValueEnd and sorts the attribute by its key.
 */
#include "platform/text/Secret.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

namespace kv::text {

Secret::Secret(std::string_view text) {
    *this += text;
}

Secret::Secret(Secret&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
}

Secret& Secret::operator=(const Secret& other) {
    if (this == &other) return *this;
    // Wiping keeps the buffer, so a text that fits the old capacity is copied without an
    // allocation.
    Wipe();
    return *this += other.View();
}

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this == &other) return *this;
    Wipe();
    std::free(data_);
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
    return *this;
}

Secret::~Secret() {
    Wipe();
    std::free(data_);
}

void Secret::Wipe() {
    // The whole capacity is zeroed, not just size_ bytes, so c_str() reads as the empty text
    // afterwards.
    if (data_) explicit_bzero(data_, capacity_);
    size_ = 0;
}

void Secret::Grow(std::size_t needed) {
    if (needed <= capacity_) return;
    // Capacity starts at 64 and doubles: a need of 100 bytes gives 128.
    std::size_t capacity = capacity_ < 64 ? 64 : capacity_;
    while (capacity < needed) capacity *= 2;
    char* data = static_cast<char*>(std::malloc(capacity));
    // Thrown before the old buffer is touched, so the text held so far survives a failed
    // allocation.
    if (!data) throw std::bad_alloc();
    std::memset(data, 0, capacity);
    if (data_) {
        std::memcpy(data, data_, size_);
        explicit_bzero(data_, capacity_);
        std::free(data_);
    }
    data_ = data;
    capacity_ = capacity;
}

Secret& Secret::operator+=(std::string_view text) {
    if (text.empty()) return *this;
    // One byte more than the text, for the NUL written below.
    Grow(size_ + text.size() + 1);
    std::memcpy(data_ + size_, text.data(), text.size());
    size_ += text.size();
    data_[size_] = '\0';
    return *this;
}

std::ostream& operator<<(std::ostream& out, const Secret&) {
    return out << "***";
}

namespace {

bool IsPasswordKey(std::string_view key) {
    while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    auto is = [&](std::string_view name) {
        if (key.size() != name.size()) return false;
        for (std::size_t i = 0; i < key.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(key[i])) != name[i]) return false;
        return true;
    };
    return is("pwd") || is("password");
}

}  // namespace

std::size_t ConnectValueEnd(std::string_view connect, std::size_t value) {
    if (value >= connect.size() || connect[value] != '{') {
        const std::size_t end = connect.find(';', value);
        return end == std::string_view::npos ? connect.size() : end;
    }
    for (std::size_t end = value + 1; end < connect.size(); ++end) {
        if (connect[end] != '}') continue;
        // A doubled brace belongs to the value: in "{a}}b};" the value ends after the brace that
        // follows b, at index 6.
        if (end + 1 < connect.size() && connect[end + 1] == '}') {
            ++end;
            continue;
        }
        return end + 1;
    }
    return connect.size();
}

// "DSN=a;PWD=x;" gives rest "DSN=a;", passwords "PWD=x;", redacted "PWD=***;" and shown
// "DSN=a;PWD=***;".
ConnectSecrets SplitConnectSecrets(std::string_view connect) {
    ConnectSecrets out;
    std::size_t i = 0;
    while (i < connect.size()) {
        // Separators are copied to shown alone; the other texts get their own ';' after each
        // attribute.
        if (connect[i] == ';' || connect[i] == ' ') {
            out.shown += connect[i++];
            continue;
        }
        const std::size_t eq = connect.find('=', i);
        // A tail without '=' has no key to test, so it is kept whole in rest.
        if (eq == std::string_view::npos) {
            out.rest.append(connect.substr(i)).append(";");
            out.shown.append(connect.substr(i));
            break;
        }
        const std::size_t end = ConnectValueEnd(connect, eq + 1);
        const std::string_view key = connect.substr(i, eq - i);
        const std::string_view attribute = connect.substr(i, end - i);
        if (IsPasswordKey(key)) {
            out.passwords += attribute;
            out.passwords += ";";
            out.redacted.append(key).append("=***;");
            out.shown.append(key).append("=***");
        } else {
            out.rest.append(attribute).append(";");
            out.shown.append(attribute);
        }
        i = end;
    }
    return out;
}

}  // namespace kv::text
