#pragma once
// Little-endian fields and short strings of the container records.
#include <cstdint>
#include <string>
#include <string_view>

namespace ovx {

int32_t ReadInt32Le(std::string_view bytes, size_t offset);
uint32_t ReadUInt32Le(std::string_view bytes, size_t offset);
void WriteInt32Le(std::string& out, size_t offset, uint32_t value);

// A short string field of fieldSize bytes: a length byte, then the text. A length larger than
// the field is clamped, so damaged headers never read beyond their field.
std::string ReadShortString(std::string_view bytes, size_t offset, size_t fieldSize);
// Writes text (already ANSI, cut to fieldSize - 1 bytes); the rest of the field is zero.
void WriteShortString(std::string& out, size_t offset, size_t fieldSize, std::string_view text);

// UTF-8 text converted to the ANSI code page and cut to at most maxBytes without splitting a
// character.
std::string Utf8ToAnsiCut(std::string_view utf8, size_t maxBytes);

} // namespace ovx
