#pragma once
// The engine drops input that reaches a page before the page is ready for it (its first
// paint, or a later one for a page with little on it), which can come after the end of the
// load: a click sent then is lost and a test waits in vain. Mouse moves in a corner show when
// the page takes input.
#include "common/QtWait.h"

#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWidget>
#include <string>

namespace ovx::test {

inline std::string PageInputProbe(QWebEnginePage* page) {
    bool done = false;
    std::string out;
    page->runJavaScript(
        QStringLiteral("window.__ovxMoves === undefined && (window.__ovxMoves = 0, "
                       "addEventListener('mousemove', function () { ++window.__ovxMoves; }, "
                       "true)); String(window.__ovxMoves)"),
        [&](const QVariant& v) {
            out = v.toString().toStdString();
            done = true;
        });
    ProcessUntil([&] { return done; });
    return out;
}

// Waits until the page behind input (the engine's widget) takes mouse input.
inline bool WaitForPageInput(QWebEnginePage* page, QWidget* input, int limitMs = 5000) {
    const std::string before = PageInputProbe(page);
    int x = 1;
    return ProcessUntil(
        [&] {
            QTest::mouseMove(input, QPoint(x, 1));
            x = 3 - x;
            return PageInputProbe(page) != before;
        },
        limitMs);
}

} // namespace ovx::test
