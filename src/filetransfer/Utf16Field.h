#pragma once
// Texts in fixed zero-filled UTF-16LE fields of the server messages and task records; the
// reading side of StrToBuf.
#include <cstddef>
#include <string>

namespace ovx {

// The field's text up to its first zero code unit (the whole field when there is none), as
// UTF-8. Count is the field size in bytes.
std::string ReadUtf16Field(const void* Buffer, size_t Count);

} // namespace ovx
