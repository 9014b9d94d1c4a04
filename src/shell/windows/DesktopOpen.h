#pragma once
// Hands a file, folder or address to the desktop ("xdg-open", never a shell) and learns
// whether a program took it: xdg-open ends with a non-zero code when none could.
#include <QString>
#include <functional>

namespace ovx {

// failed runs (on the UI thread) when xdg-open cannot start or reports a failure.
void OpenOnDesktop(const QString& target, std::function<void()> failed);

// The message naming what could not be opened, in the interface language.
QString DesktopOpenFailedText(const QString& target);

} // namespace ovx
