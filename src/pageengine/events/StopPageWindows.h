#pragma once
// The offer to stop a page's windows, shown from the second window a page raises in quick
// succession (dialogs, questions, the compatibility layer's windows).
#include <QMessageBox>

class QUrl;

namespace ovx {

// A Yes/No box naming the page's host (or its whole address when it has none); plain text,
// as the address is the page's. The caller shows it, modal or not.
QMessageBox* MakeStopPageWindowsBox(const QUrl& pageAddress, QWidget* parent);

} // namespace ovx
