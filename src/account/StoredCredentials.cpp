/*
 * Turns an account number and password hash into one encrypted text and back, refusing whatever
 * does not parse exactly.
 */
#include "account/StoredCredentials.h"

#include "account/AccountCrypto.h"

#include <charconv>

namespace ovx {

std::string StableMachineId(std::string_view machineId) {
    std::string id(machineId);
    // Thirty-five characters with a dash at index 8 is the expected layout; indexes 9 and 10 are
    // the top byte of the second group, so "-03100800" becomes "-00100800". Other layouts pass
    // unchanged.
    if (id.size() == 35 && id[8] == '-') id.replace(9, 2, "00");
    return id;
}

std::string EncodeDefaultUser(uint32_t accountNumber, std::string_view passwordHash,
                              std::string_view machineId) {
    std::string text = "OVX&" + std::to_string(accountNumber) + "&";
    text += passwordHash;
    return AESEncryptText(text, machineId, AESKey256);
}

std::optional<TStoredLogin> DecodeDefaultUser(std::string_view value, std::string_view machineId) {
    if (value.empty()) return std::nullopt;
    const auto text = AESDecryptText(value, machineId, AESKey256);
    if (!text) return std::nullopt;
    const size_t first = text->find('&');
    if (first == std::string::npos || text->compare(0, first, "OVX") != 0) return std::nullopt;
    const size_t second = text->find('&', first + 1);
    if (second == std::string::npos) return std::nullopt;
    TStoredLogin login;
    const char* begin = text->data() + first + 1;
    const char* end = text->data() + second;
    const auto [ptr, ec] = std::from_chars(begin, end, login.AccountNumber);
    // A number must fill the whole field: "12a" stops early at 'a', and 4294967296 overflows 32
    // bits.
    if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
    // Everything after the second '&' is the hash, further '&' included.
    login.PasswordHash = text->substr(second + 1);
    return login;
}

} // namespace ovx
