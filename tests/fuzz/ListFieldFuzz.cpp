// GetListField against a plain split: the first four bytes choose n (any 32-bit value), the
// rest is the text.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text/ListField.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    int32_t n;
    std::memcpy(&n, data, 4);
    // Small values matter most: fold most inputs to -2 .. 40, keep a few far ones.
    if (data[0] & 0x80) n = static_cast<int32_t>(static_cast<uint8_t>(data[1]) % 43) - 2;
    const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);

    std::string field = "stale";  // what the caller's variable held before
    const bool found = GetListField(text, field, n);

    const std::vector<std::string> fields = kvfuzz::SplitFields(text);
    const bool expected =
        n >= 1 && static_cast<size_t>(n) <= text.size() && static_cast<size_t>(n) <= fields.size();
    kvfuzz::Require(found == expected, "GetListField found a field exactly when n is in range",
                    text);
    if (found)
        kvfuzz::Require(field == fields[static_cast<size_t>(n) - 1], "the n-th field", text);
    else
        kvfuzz::Require(field.empty(), "no field leaves the output empty", text);
    return 0;
}
