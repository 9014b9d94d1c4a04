#pragma once
// The body of main() for test binaries that drive web engine pages: one application and one
// pair of engine profiles for the whole binary, since starting the engine is the expensive part.
#include "pageengine/PageTestEnv.h"
#include "pageengine/engine/EngineRuntime.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <unistd.h>

namespace ovx::test {

inline int RunEngineTests(int& argc, char** argv) {
    // The engine's sandbox cannot start as root (a container's CI user).
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    PrepareChromiumRuntime({});
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = 0;
    {
        TEngineProfiles profiles(QString{});
        GProfiles = &profiles;
        rc = RUN_ALL_TESTS();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        GProfiles = nullptr;
    }
    return rc;
}

} // namespace ovx::test
