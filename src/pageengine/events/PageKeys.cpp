/*
 * Decides from a fixed rule table what a page does with a key; the first rule whose conditions all
 * hold wins.
 */
#include "pageengine/events/PageKeys.h"

namespace ovx {
namespace {

constexpr TPageKeyRule kRules[] = {
    {123, 0, true, true, TPageKeyAction::DebugTools},         // F12
    {116, 0, true, false, TPageKeyAction::ReloadIgnoreCache}, // F5
    {70, kmControl, false, false, TPageKeyAction::FindBar},   // Ctrl+F
    {115, kmAlt, false, false, TPageKeyAction::Swallow},      // Alt+F4 is not the page's
};

} // namespace

std::span<const TPageKeyRule> PageKeyRules() {
    return kRules;
}

TPageKeyAction PageKeyAction(const TKeyEvent& key, bool debugToolAvailable) {
    for (const TPageKeyRule& rule : kRules) {
        if (key.WindowsKeyCode != rule.WindowsKeyCode) continue;
        // Other modifiers are not excluded: Ctrl+Shift+F also opens the find bar, and Shift+F5
        // matches the F5 rule.
        if (rule.Modifier && !(key.Modifiers & rule.Modifier)) continue;
        // Pressing F12 therefore yields None, and releasing it the action.
        if (rule.KeyUpOnly && key.Kind != TKeyEventKind::KeyUp) continue;
        if (rule.NeedsDebugTool && !debugToolAvailable) continue;
        return rule.Action;
    }
    return TPageKeyAction::None;
}

} // namespace ovx
