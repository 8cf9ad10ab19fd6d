#include "platform/text/Gbk.h"

#include <iconv.h>

#include <cerrno>

namespace kv::text {

namespace {

bool IsLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}
bool IsTrail(unsigned char c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}
// 0x80 is the euro sign in the GBK of glibc and the servers (code page 936).
bool IsSingle(unsigned char c) {
    return c != 0 && c <= 0x80;
}

// One iconv conversion; a byte sequence that cannot be converted is replaced by `bad` and
// skipped (`skip` bytes, or the whole character when the input is UTF-8).
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view bad,
                    bool fromUtf8) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    std::string out;
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[1024];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, dst - buf);
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: replace one character and go on.
            out.append(bad);
            size_t skip = 1;
            if (!fromUtf8 && srcLeft >= 2 && IsLead(static_cast<unsigned char>(*src))) {
                skip = 2;  // a well-formed character without a mapping: both of its bytes
            } else if (fromUtf8) {
                auto c = static_cast<unsigned char>(*src);
                skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                // A broken UTF-8 sequence: skip only its first byte.
                for (size_t i = 1; i < skip && i < srcLeft; ++i)
                    if ((static_cast<unsigned char>(src[i]) & 0xC0) != 0x80) skip = 1;
            }
            if (skip > srcLeft) skip = srcLeft;
            src += skip;
            srcLeft -= skip;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string GbkFromUtf8(std::string_view utf8) {
    return Convert("GBK", "UTF-8", utf8, "?", true);
}

std::string Utf8FromGbk(std::string_view gbk) {
    // Runs of well-formed characters go through iconv; every malformed byte is one U+FFFD, and
    // a well-formed character iconv has no mapping for is one U+FFFD (both bytes skipped).
    static const std::string kReplacement = "\xEF\xBF\xBD";
    std::string result;
    result.reserve(gbk.size() * 3 / 2);
    size_t runStart = 0;
    auto flush = [&](size_t end) {
        if (end > runStart)
            result +=
                Convert("UTF-8", "GBK", gbk.substr(runStart, end - runStart), kReplacement, false);
    };
    for (size_t i = 0; i < gbk.size();) {
        auto c = static_cast<unsigned char>(gbk[i]);
        if (IsSingle(c)) {
            ++i;
        } else if (IsLead(c) && i + 1 < gbk.size() && IsTrail(gbk[i + 1])) {
            i += 2;
        } else {
            flush(i);
            result += kReplacement;
            runStart = ++i;
        }
    }
    flush(gbk.size());
    return result;
}

bool FitsGbk(std::string_view utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char* src = const_cast<char*>(utf8.data());
    size_t srcLeft = utf8.size();
    bool fits = true;
    char buf[1024];
    while (srcLeft > 0 && fits) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) && errno != E2BIG)
            fits = false;
    }
    iconv_close(cd);
    return fits;
}

QString ToQString(std::string_view gbk) {
    return QString::fromUtf8(Utf8FromGbk(gbk));
}

std::string FromQString(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    return GbkFromUtf8(std::string_view(utf8.constData(), utf8.size()));
}

bool IsWellFormedGbk(std::string_view gbk) {
    for (size_t i = 0; i < gbk.size(); ++i) {
        auto c = static_cast<unsigned char>(gbk[i]);
        if (IsSingle(c)) continue;
        if (!IsLead(c)) return false;
        if (i + 1 >= gbk.size() || !IsTrail(gbk[i + 1])) return false;
        ++i;
    }
    return true;
}

std::string SanitizeGbk(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size());
    for (size_t i = 0; i < gbk.size(); ++i) {
        auto c = static_cast<unsigned char>(gbk[i]);
        if (IsSingle(c)) {
            out += static_cast<char>(c);
        } else if (IsLead(c) && i + 1 < gbk.size() && IsTrail(gbk[i + 1])) {
            out.append(gbk.substr(i, 2));
            ++i;
        } else {
            out += '?';
        }
    }
    return out;
}

}  // namespace kv::text
