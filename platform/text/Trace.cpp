#include "platform/text/Trace.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace kv::trace {

namespace {
// Stays -1 until the first Enabled or SetEnabled call; from then on Enabled answers from here
// without reading the environment.
std::atomic<int> g_state{-1};  // -1 unknown, 0 off, 1 on

bool FromEnvironment() {
    const char* v = std::getenv("KOLVISAR_TRACE");
    // An unset variable and an empty one both mean off, the latter because "" is an off word; "1"
    // gives true, "No" gives false.
    return v && !IsOffWord(v);
}
bool IsConnInfoBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// psqlODBC hands pqopt's value to libpq as "key=value ..." (blanks around '=' allowed, a value
// in single quotes with backslash escapes): the value of its password keyword becomes "***".
std::string RedactConnInfo(const std::string& info) {
    std::string out;
    size_t i = 0;
    while (i < info.size()) {
        // Braces are copied like blanks, so in "{password=x}" the key compared below is "password"
        // and not "{password".
        if (IsConnInfoBlank(info[i]) || info[i] == '{' || info[i] == '}') {
            out += info[i++];
            continue;
        }
        size_t keyEnd = i;
        while (keyEnd < info.size() && info[keyEnd] != '=' && !IsConnInfoBlank(info[keyEnd]))
            ++keyEnd;
        size_t eq = keyEnd;
        while (eq < info.size() && IsConnInfoBlank(info[eq])) ++eq;
        // A word without '=' is copied with the blanks after it: in "foo password=x" the scan
        // resumes at "password".
        if (eq >= info.size() || info[eq] != '=') {
            out.append(info, i, eq - i);
            i = eq;
            continue;
        }
        size_t v = eq + 1;
        while (v < info.size() && IsConnInfoBlank(info[v])) ++v;
        size_t end = v;
        if (end < info.size() && info[end] == '\'') {
            // A backslash takes the next character with it, so \' does not end the quoted value.
            for (++end; end < info.size() && info[end] != '\''; ++end)
                if (info[end] == '\\') ++end;
            if (end < info.size()) ++end;
        } else {
            while (end < info.size() && !IsConnInfoBlank(info[end])) {
                if (info[end] == '\\') ++end;
                ++end;
            }
            // The closing brace of the pqopt value is not part of the last value.
            if (end == info.size() && end > v && info[end - 1] == '}') --end;
        }
        // A backslash at the very end of the text pushes end one past the size; without this clamp
        // the next round would start out of range.
        end = std::min(end, info.size());
        out.append(info, i, v - i);
        // Key, blanks and '=' are already copied, so only the value is exchanged: "{host=a
        // password='x y'}" becomes "{host=a password=***}".
        out += info.compare(i, keyEnd - i, "password") == 0 ? "***" : info.substr(v, end - v);
        i = end;
    }
    return out;
}

}  // namespace

bool IsOffWord(std::string_view value) {
    for (std::string_view off : {"", "0", "no", "off", "false"}) {
        if (value.size() == off.size() &&
            std::equal(value.begin(), value.end(), off.begin(), [](char a, char b) {
                // Only the value is lowered; the words in the table must therefore stay in lower
                // case.
                return std::tolower(static_cast<unsigned char>(a)) == b;
            }))
            return true;
    }
    return false;
}

bool Enabled() {
    int s = g_state.load();
    if (s < 0) {
        s = FromEnvironment() ? 1 : 0;
        g_state = s;
    }
    return s == 1;
}

void SetEnabled(bool on) {
    // Passing false cannot silence a trace that the environment switched on.
    g_state = on || FromEnvironment() ? 1 : 0;
}

void Write(const std::string& text) {
    if (!Enabled()) return;
    // Every line its own, prefixed: a driver's message of several lines (psqlODBC's "Is the
    // server running ...") would otherwise continue without the prefix.
    std::string out;
    for (std::size_t at = 0; at < text.size() || at == 0;) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        out.append("kolvisar: ").append(text, at, end - at).append("\n");
        at = end + 1;
    }
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
}

void Printf(const char* format, ...) {
    if (!Enabled()) return;
    char buf[4096];
    va_list args;
    va_start(args, format);
    // Longer texts are cut to 4095 bytes; if the cut takes the final '\n', Write puts one back.
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    Write(buf);
}

std::string RedactConnectString(const std::string& connect) {
    std::string out;
    size_t i = 0;
    while (i < connect.size()) {
        // Empty attributes (";;") and blanks before a key belong to no key.
        if (connect[i] == ';' || connect[i] == ' ') {
            out += connect[i++];
            continue;
        }
        size_t eq = connect.find('=', i);
        if (eq == std::string::npos) {
            out += connect.substr(i);
            break;
        }
        std::string key = connect.substr(i, eq - i);
        std::string lower;
        for (char c : key) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The driver manager takes the key with blanks around it ("PWD =x").
        while (!lower.empty() && lower.front() == ' ') lower.erase(0, 1);
        while (!lower.empty() && lower.back() == ' ') lower.pop_back();
        // The value runs to the next ';', or is a {braced} value with '}}' for a brace.
        size_t v = eq + 1, end;
        // Inside braces a ';' belongs to the value: "{a}}b;c}" is one value, because "}}" is
        // stepped over as a pair and only the single '}' ends it.
        if (v < connect.size() && connect[v] == '{') {
            end = v + 1;
            while (end < connect.size()) {
                if (connect[end] == '}') {
                    if (end + 1 < connect.size() && connect[end + 1] == '}') {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
        } else {
            end = connect.find(';', v);
            if (end == std::string::npos) end = connect.size();
        }
        out += key + "=";
        // The comparison uses the lowered, trimmed key while the output keeps the original
        // spelling: "Server=a; Pwd =x;" becomes "Server=a; Pwd =***;".
        if (lower == "pwd" || lower == "password")
            out += "***";
        else if (lower == "pqopt")
            out += RedactConnInfo(connect.substr(v, end - v));
        else
            out += connect.substr(v, end - v);
        if (end < connect.size() && connect[end] == ';') {
            out += ';';
            ++end;
        }
        i = end;
    }
    return out;
}

}  // namespace kv::trace
