#pragma once
// Keeps a page that opens script dialogs in a loop from locking the user out: from the second
// dialog that follows the previous one within a short time, the user is offered to stop
// further dialogs of that page; once stopped, they are answered without showing anything
// until the page navigates. A window that follows the user's own press on the page (made
// after the previous window closed) starts afresh: it is the user's doing, not the page's.
#include "pageengine/events/UserActivation.h"

#include <cstdint>

namespace ovx {

class TDialogFlood {
public:
    explicit TDialogFlood(uint32_t windowMs = 3000) : FWindowMs(windowMs) {}

    // The page's user activation, whose presses break a run of windows; it outlives the guard.
    void FollowUser(const TUserActivation& user) { FUser = &user; }

    bool Blocked() const { return FBlocked; }
    // A dialog is about to show at `now`: offer to stop further ones?
    bool OfferStop(uint32_t now) const {
        if (!FHasClosed || now - FLastClosed > FWindowMs) return false;
        return !(FUser && FUser->PressedSince(FLastClosed, now));
    }
    // The dialog closed at `now`; stop: the user ticked the offer.
    void Closed(uint32_t now, bool stop) {
        FHasClosed = true;
        FLastClosed = now;
        if (stop) FBlocked = true;
    }
    // A new document: dialogs are allowed again.
    void Reset() {
        const TUserActivation* user = FUser;
        *this = TDialogFlood(FWindowMs);
        FUser = user;
    }

private:
    uint32_t FWindowMs;
    uint32_t FLastClosed = 0;
    bool FHasClosed = false;
    bool FBlocked = false;
    const TUserActivation* FUser = nullptr;
};

} // namespace ovx
