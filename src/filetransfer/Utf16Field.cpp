/*
 * Cuts a UTF-16LE field at its first zero code unit and converts what precedes it to UTF-8.
 */
#include "filetransfer/Utf16Field.h"

#include "platform/CodePage.h"

#include <cstdint>

namespace ovx {

std::string ReadUtf16Field(const void* Buffer, size_t Count) {
    const auto* p = static_cast<const uint8_t*>(Buffer);
    size_t n = 0;
    // Steps by whole units, so a zero high byte alone, as in 41 00, does not end the text.
    while (n + 1 < Count && (p[n] | p[n + 1]) != 0)
        n += 2;
    return Utf16LeBytesToUtf8(p, n);
}

} // namespace ovx
