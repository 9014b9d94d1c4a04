/*
 * Produces the hexadecimal texts of the account code by AES, MD5 and a chained scrambling, and
 * reverses the first and the last. Both AES directions go through RunEcb, which handles only whole
 * blocks, so its callers do the zero padding, its removal and the hexadecimal form. The scrambling
 * puts its seed in front of the output, so the reader needs only the key. The decoders answer
 * malformed hexadecimal with nothing instead of an exception.
 */
#include "account/AccountCrypto.h"

#include "platform/CodePage.h"

#include <openssl/evp.h>

#include <memory>
#include <random>

namespace ovx {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr size_t kBlock = 16;

std::string ToHex(const unsigned char* p, size_t n) {
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(kHexDigits[p[i] >> 4]);
        out.push_back(kHexDigits[p[i] & 15]);
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// An odd length or one bad character rejects the whole text. Empty input gives an empty string,
// not a failure, so UnscrambleText tests for that separately.
std::optional<std::string> FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexValue(hex[i]);
        const int lo = HexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(char(hi * 16 + lo));
    }
    return out;
}

const EVP_CIPHER* CipherFor(int keySize, size_t& keyBytes) {
    switch (keySize) {
    case AESKey128:
        keyBytes = 16;
        return EVP_aes_128_ecb();
    case AESKey192:
        keyBytes = 24;
        return EVP_aes_192_ecb();
    default:
        keyBytes = 32;
        return EVP_aes_256_ecb();
    }
}

using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Runs whole blocks through AES-ECB without OpenSSL's own padding.
std::optional<std::string> RunEcb(std::string_view data, std::string_view keyText, int keySize,
                                  bool encrypt) {
    size_t keyBytes = 0;
    const EVP_CIPHER* cipher = CipherFor(keySize, keyBytes);
    std::string key(keyBytes, '\0');
    // Replaces as many bytes as it inserts, so the key keeps exactly the length the cipher reads.
    // For a 16-byte key, a 5-byte text leaves 11 zeros and a 20-byte text loses its last 4.
    key.replace(0, std::min(keyText.size(), keyBytes), keyText.substr(0, keyBytes));

    TCipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr,
                                  reinterpret_cast<const unsigned char*>(key.data()), nullptr,
                                  encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // With padding on, encryption would add bytes and decryption would expect them; with it off,
    // the final call fails unless the data is whole blocks.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // One spare block gives OpenSSL room to write; the resize below cuts the text to the bytes
    // reported.
    std::string out(data.size() + kBlock, '\0');
    int n = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                         reinterpret_cast<const unsigned char*>(data.data()),
                         int(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &tail) != 1)
        return std::nullopt;
    out.resize(size_t(n + tail));
    return out;
}

} // namespace

std::string AESEncryptText(std::string_view Text, std::string_view KeyText, int KeySize) {
    if (Text.empty()) return {};
    std::string plain(Text);
    // Rounds up to whole blocks: 20 bytes become 32, 16 stay 16.
    plain.resize((plain.size() + kBlock - 1) / kBlock * kBlock, '\0');
    const auto cipher = RunEcb(plain, KeyText, KeySize, true);
    if (!cipher) return {};
    return ToHex(reinterpret_cast<const unsigned char*>(cipher->data()), cipher->size());
}

std::optional<std::string> AESDecryptText(std::string_view Hex, std::string_view KeyText,
                                          int KeySize) {
    if (Hex.empty()) return std::string();
    const auto bytes = FromHex(Hex);
    if (!bytes || bytes->size() % kBlock != 0) return std::nullopt;
    auto plain = RunEcb(*bytes, KeyText, KeySize, false);
    if (!plain) return std::nullopt;
    // Zero bytes that ended the original text go too, as they can't be told from padding.
    while (!plain->empty() && plain->back() == '\0')
        plain->pop_back();
    return plain;
}

std::string MD5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr) != 1) return {};
    return ToHex(digest, n);
}

std::string PasswordHash(std::string_view password) {
    return MD5Hex(Utf8ToAnsi(password));
}

std::string ScrambleTextWithSeed(std::string_view Text, std::string_view KeyText, uint8_t seed) {
    // Character codes are UTF-16 code units, as the sign-in page decodes them.
    const std::u16string text = Utf8ToUtf16(Text);
    const std::u16string key = Utf8ToUtf16(KeyText);
    std::string out = ToHex(&seed, 1);
    uint32_t prev = seed;
    size_t p = 0;
    for (char16_t c : text) {
        // Each code is chained to the previous output value. With seed 10, text "A" and key "1":
        // (65 + 10) % 255 = 75, and 75 xor 49 = 122, so the result is "0A7A".
        uint32_t v = (uint32_t(c) + prev) % 255;
        if (!key.empty()) {
            // p counts from one and returns to the first key unit after the last.
            p = (p >= key.size()) ? 1 : p + 1;
            v ^= uint32_t(key[p - 1]);
        }
        std::string digits;
        // Writes at least two digits, so 5 becomes "05".
        for (uint32_t rest = v; rest != 0 || digits.size() < 2; rest >>= 4)
            digits.insert(digits.begin(), kHexDigits[rest & 15]);
        out += digits;
        prev = v;
    }
    return out;
}

std::string ScrambleText(std::string_view Text, std::string_view KeyText) {
    static thread_local std::mt19937 generator{std::random_device{}()};
    // The distribution runs over int because the standard does not allow it for uint8_t.
    const uint8_t seed = uint8_t(std::uniform_int_distribution<int>(0, 255)(generator));
    return ScrambleTextWithSeed(Text, KeyText, seed);
}

std::optional<std::string> UnscrambleText(std::string_view Hex, std::string_view KeyText) {
    const auto bytes = FromHex(Hex);
    if (!bytes || bytes->empty()) return std::nullopt;
    const std::u16string key = Utf8ToUtf16(KeyText);
    uint32_t prev = uint8_t((*bytes)[0]);
    size_t p = 0;
    std::u16string text;
    for (size_t i = 1; i < bytes->size(); ++i) {
        const uint32_t v = uint8_t((*bytes)[i]);
        uint32_t a = v;
        if (!key.empty()) {
            p = (p >= key.size()) ? 1 : p + 1;
            a ^= uint32_t(key[p - 1]) & 0xFF;
        }
        // Undoes the sum modulo 255: prev 10 and a 75 give 65. With prev 250 and a 60 the sum had
        // wrapped, and 60 + 255 - 250 is 65 again.
        text.push_back(char16_t(prev < a ? a - prev : a + 255 - prev));
        prev = v;
    }
    return Utf16ToUtf8(text);
}

} // namespace ovx
