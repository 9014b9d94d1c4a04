#pragma once
// The keys a page acts on by itself, after the shell has seen them (plain rules, no Qt).
#include "pageengine/engine/EngineTypes.h"

#include <span>

namespace ovx {

enum class TPageKeyAction { None, DebugTools, ReloadIgnoreCache, FindBar, Swallow };

struct TPageKeyRule {
    int WindowsKeyCode;
    unsigned Modifier;   // flag that must be set, 0 for none
    bool KeyUpOnly;      // only the key-up event
    bool NeedsDebugTool; // only when the developer tools are allowed
    TPageKeyAction Action;
};

std::span<const TPageKeyRule> PageKeyRules();
TPageKeyAction PageKeyAction(const TKeyEvent& key, bool debugToolAvailable);

} // namespace ovx
