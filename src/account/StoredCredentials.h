#pragma once
// "DefaultUser": the account number and password hash, encrypted with the machine identifier
// as key, so the value only reads back on the computer that wrote it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovx {

struct TStoredLogin {
    uint32_t AccountNumber = 0;
    std::string PasswordHash;
};

// The processor identification with the initial APIC ID (top byte of EBX) cleared: that byte
// names the core the caller happens to run on, so without this the identifier - and with it
// the key of the stored login - would change from one start to the next.
std::string StableMachineId(std::string_view machineId);

std::string EncodeDefaultUser(uint32_t accountNumber, std::string_view passwordHash,
                              std::string_view machineId);
// Nothing when the value is empty, does not decrypt, or is not "OVX&<number>&<hash>".
std::optional<TStoredLogin> DecodeDefaultUser(std::string_view value, std::string_view machineId);

} // namespace ovx
