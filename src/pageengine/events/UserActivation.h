#pragma once
// Whether the user has just acted on a page, as browsers' transient user activation: a real
// press of a mouse button or a key on the page counts for a short span and is used up by the
// one thing it allows (a download without a question, a new window). An address the program
// loads for the user (typed, a favorite, a new tab) allows its own download. No Qt.
#include <cstdint>
#include <string>

namespace ovx {

class TUserActivation {
public:
    static constexpr uint32_t kSpanMs = 5000;

    // The user pressed a mouse button or a key on the page at `now`.
    void Activate(uint32_t now) {
        FActive = true;
        FAt = now;
        FLastPress = now;
        FPressed = true;
    }
    // Did the user press on the page after `since` (both on the clock of `now`), whether or
    // not that press has been used up?
    bool PressedSince(uint32_t since, uint32_t now) const {
        return FPressed && now - FLastPress < now - since;
    }
    // The program loads address for the user.
    void Load(const std::string& address) { FUserAddress = address; }
    // A document has shown: the address the user asked for did not become a download.
    void DocumentShown() { FUserAddress.clear(); }

    // Something the page starts at `now` (for address, when it is a download): did the user
    // start it? Uses the activation (or the user's address) up.
    bool Consume(uint32_t now, const std::string& address = {}) {
        if (!address.empty() && address == FUserAddress) {
            FUserAddress.clear();
            return true;
        }
        const bool active = FActive && now - FAt <= kSpanMs;
        FActive = false;
        return active;
    }

private:
    bool FActive = false;
    uint32_t FAt = 0;
    uint32_t FLastPress = 0;
    bool FPressed = false;
    std::string FUserAddress;
};

} // namespace ovx
