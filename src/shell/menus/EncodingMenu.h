#pragma once
// The encoding submenu of the View menu: automatic or one forced encoding for the page shown.
class QMenu;

namespace ovx {

class TfrmMain;

// Fills menu with one checkable item per encoding; the page shown is checked when the menu
// opens, and choosing an item reloads that page in the encoding.
void BuildEncodingMenu(TfrmMain& window, QMenu* menu);

} // namespace ovx
