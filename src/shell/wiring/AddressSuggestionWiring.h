#pragma once
// Feeds the address bar's suggestions: its typed addresses, the favorites and the history;
// Shift+Delete on a visited page removes it from the history.
namespace ovx {

class TfrmMain;

void WireAddressSuggestions(TfrmMain& window);

} // namespace ovx
