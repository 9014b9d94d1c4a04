#pragma once
// Window managers cut a title that is wider than its window, and the window system puts the
// program's name after every title: small dialogs (message boxes, the page's properties) are
// made wide enough to show theirs whole.
class QWidget;

namespace ovx {

// Watches the program's dialogs as they show (once per process; later calls do nothing).
void KeepDialogTitlesWhole();

// The width a window needs for its whole title, the program's name and the frame's buttons.
int WholeTitleWidth(const QWidget* window);

} // namespace ovx
