// GBK conversion and sanitising with any bytes: the input is read once as GBK and once as
// UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/Gbk.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

// Strict UTF-8: shortest forms, no surrogates, at most U+10FFFF.
bool IsValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // As GBK: sanitising replaces each bad byte by one '?', and leaves good text alone.
    const std::string clean = kv::text::SanitizeGbk(bytes);
    kvfuzz::Require(clean.size() == bytes.size(), "sanitising keeps the length", bytes);
    kvfuzz::Require(kv::text::IsWellFormedGbk(clean), "sanitised text is well-formed", bytes);
    kvfuzz::Require(kv::text::IsWellFormedGbk(bytes) == (clean == bytes),
                    "only malformed text changes when sanitised", bytes);
    kvfuzz::Require(kv::text::SanitizeGbk(clean) == clean, "sanitising twice changes nothing",
                    bytes);
    const std::string utf8 = kv::text::Utf8FromGbk(bytes);
    kvfuzz::Require(IsValidUtf8(utf8), "GBK converts to valid UTF-8", bytes);
    kvfuzz::Require(kv::text::ToQString(bytes).toUtf8().toStdString() == utf8,
                    "the widget text is the UTF-8 text", bytes);

    // As UTF-8 (what a cashier types): the GBK form is well-formed unless it holds NUL (which
    // GBK text never does), and a second round through the screen does not change it. 0x01 is
    // left out of the round trip: Utf8FromGbk uses it internally as its placeholder for
    // malformed bytes, so a real 0x01 is shown as U+FFFD.
    const std::string gbk = kv::text::GbkFromUtf8(bytes);
    if (gbk.find('\0') == std::string::npos) {
        kvfuzz::Require(kv::text::IsWellFormedGbk(gbk), "typed text becomes well-formed GBK",
                        bytes);
        if (gbk.find('\x01') == std::string::npos)
            kvfuzz::Require(kv::text::GbkFromUtf8(kv::text::Utf8FromGbk(gbk)) == gbk,
                            "GBK shown and read back is the same GBK", bytes);
    }
    return 0;
}
