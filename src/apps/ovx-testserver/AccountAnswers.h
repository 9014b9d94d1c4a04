#pragma once
// The account server's side of the test server: a login (213) is answered with success (214)
// when its password hash is the one the server was given, else with a refusal (215).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ovx {

struct TAccountAnswerOptions {
    uint32_t AccountNumber = 10001; // carried by 214
    std::string PasswordHash;       // the hash that logs in; empty refuses every login
    uint16_t RefuseReason = 0;      // carried by 215
};

class TAccountAnswers {
public:
    explicit TAccountAnswers(TAccountAnswerOptions options) : FOptions(std::move(options)) {}
    // The answer to one stream message, or nothing when it is not a login.
    std::optional<std::vector<uint8_t>> Answer(const uint8_t* data, size_t size) const;

private:
    TAccountAnswerOptions FOptions;
};

} // namespace ovx
