#pragma once
// The script encoder's format ("JScript.Encode"): "#@~^", the encoded length as six base64
// characters and "==", the encoded text, the checksum as six base64 characters, "==^#~@".
// Texts are UTF-8; characters beyond ASCII pass through unchanged, as the encoder leaves them.
#include <string>
#include <string_view>

namespace ovx {

// True when the text holds at least one encoded block.
bool IsEncodedScript(std::string_view text);

// Encodes the whole text as one block.
std::string EncodeScript(std::string_view plain);

// Decodes every encoded block and keeps the text around the blocks. Throws EScriptError when a
// block is cut short, malformed, or its checksum does not match.
std::string DecodeScript(std::string_view text);

} // namespace ovx
