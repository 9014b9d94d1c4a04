/*
 * Turns a login record into a success or refusal message by comparing password hashes.
 */
#include "AccountAnswers.h"

#include "account/AccountMessages.h"

namespace ovx {

std::optional<std::vector<uint8_t>> TAccountAnswers::Answer(const uint8_t* data,
                                                            size_t size) const {
    const auto login = ParseLoginRecord(data, size);
    if (!login) return std::nullopt;
    // Without the emptiness test, a login with an empty hash would match an unset option.
    const bool ok = !FOptions.PasswordHash.empty() && login->PasswordHash == FOptions.PasswordHash;
    return ok ? BuildLoginSuccess(FOptions.AccountNumber)
              : BuildLoginRefusal(FOptions.RefuseReason);
}

} // namespace ovx
