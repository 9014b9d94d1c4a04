#pragma once
// Text encryption of the stored login, the password hash and the reversible scrambling of the
// web sign-in. All texts are UTF-8 std::string.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovx {

// KeySize 0, 1, 2 selects a 128-, 192- or 256-bit key (anything else counts as 2).
constexpr int AESKey128 = 0;
constexpr int AESKey192 = 1;
constexpr int AESKey256 = 2;

// AES-ECB over the text's bytes, the last block zero-padded; upper-case hexadecimal result.
// The key is KeyText's bytes cut or zero-padded to the key size. Empty Text gives "".
std::string AESEncryptText(std::string_view Text, std::string_view KeyText, int KeySize);
// Inverse of AESEncryptText; the trailing zero bytes of the padding are dropped. Returns
// nothing when Hex is not whole blocks of hexadecimal digits.
std::optional<std::string> AESDecryptText(std::string_view Hex, std::string_view KeyText,
                                          int KeySize);

// MD5 of the password in the ANSI code page, 32 upper-case hexadecimal digits.
std::string PasswordHash(std::string_view password);
// MD5 of raw bytes, 32 upper-case hexadecimal digits.
std::string MD5Hex(std::string_view bytes);

// Reversible scrambling of the web sign-in text; the seed is random (0-255).
std::string ScrambleText(std::string_view Text, std::string_view KeyText);
// The same with a given seed, so results can be checked.
std::string ScrambleTextWithSeed(std::string_view Text, std::string_view KeyText, uint8_t seed);
// Inverse of ScrambleText; nothing when the text is not hexadecimal pairs.
std::optional<std::string> UnscrambleText(std::string_view Hex, std::string_view KeyText);

// The key of the sign-in scrambling when the configuration names none.
constexpr std::string_view DefaultScrambleKey = "Qv7!Lm$Rt2&Nx9Za";

} // namespace ovx
