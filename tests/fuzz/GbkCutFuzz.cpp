// The byte-width cutter and trimming: the first byte is the width, the rest the text (any
// bytes, broken GBK included).
#include <cctype>
#include <cstdint>
#include <set>
#include <string>

#include "platform/text/Cut.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

// The cast matters because isspace is undefined for negative values other than EOF, and bytes from
// 0x80 up are negative where char is signed.
bool Space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The remainder keeps the width in 0 to 63: a first byte of 70 gives width 6. An input of one
    // byte tests the empty text.
    const size_t width = data[0] % 64;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Character boundaries, walking from the start: a lead byte (0x81-0xFE) begins a two-byte
    // character, whatever follows it.
    std::set<size_t> boundaries{0};
    // The bytes 41 B0 A1 42 give the boundaries 0, 1, 3 and 4. A lead byte at the very end would
    // step one past the text, so the boundary is clamped to the text's size.
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        i += c >= 0x81 && c <= 0xFE ? 2 : 1;
        boundaries.insert(std::min(i, text.size()));
    }

    const std::string cut = kv::text::CutBytes(text, width);
    kvfuzz::Require(text.compare(0, cut.size(), cut) == 0, "a cut is a prefix", text);
    if (text.size() <= width) {
        kvfuzz::Require(cut == text, "a text within the width stays whole", text);
    } else {
        kvfuzz::Require(cut.size() <= width, "a cut fits the width", text);
        // With 41 B0 A1 42 and width 2, offset 2 splits a character, so the cut must have 1 byte.
        // That also meets the lower bound below, 1 + 1 >= 2, while an empty cut would fail it.
        kvfuzz::Require(boundaries.count(cut.size()) == 1, "a cut ends on a character boundary",
                        text);
        kvfuzz::Require(cut.size() + 1 >= width, "a cut leaves out at most one split character",
                        text);
    }

    const std::string fixed = kv::text::FixedWidth(text, width);
    kvfuzz::Require(fixed.size() == width, "a fixed-width field has the width", text);
    // The search for a non-blank starts where the cut ends, so blanks inside the text itself are
    // not taken for padding. When the cut fills the width, nothing is left to search and the
    // result is npos as well.
    kvfuzz::Require(fixed.compare(0, cut.size(), cut) == 0 &&
                        fixed.find_first_not_of(' ', cut.size()) == std::string::npos,
                    "a fixed-width field is the cut text padded with blanks", text);

    const std::string trimmed = kv::text::Trim(text);
    kvfuzz::Require(trimmed.empty() || (!Space(trimmed.front()) && !Space(trimmed.back())),
                    "a trimmed text neither starts nor ends with white space", text);
    // An empty result passes here, since find locates the empty string at offset 0.
    kvfuzz::Require(text.find(trimmed) != std::string::npos, "trimming keeps the middle", text);
    kvfuzz::Require(kv::text::TrimRight(kv::text::TrimLeft(text)) == trimmed,
                    "Trim is TrimLeft and TrimRight", text);
    return 0;
}
