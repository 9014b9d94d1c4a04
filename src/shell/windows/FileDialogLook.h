#pragma once
// Qt's own file dialogs in the interface language: a folder's type and the dates in the
// language's forms (Qt takes them from the system's locale, not the program's), and columns
// wide enough for sizes and dates.
class QFileDialog;

namespace ovx {

// Fits the program's file dialogs as they show (once per process; later calls do nothing).
void FollowFileDialogs();

// What FollowFileDialogs does to one dialog; public for tests.
void FitFileDialog(QFileDialog* dialog);

} // namespace ovx
