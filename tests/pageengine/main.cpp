// One application and one pair of engine profiles for the whole binary: starting the web
// engine is the expensive part of these tests.
#include "pageengine/EngineRuntime.h"
#include "pageengine/PageTestEnv.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace ovx::test {
TEngineProfiles* GProfiles = nullptr;
}

int main(int argc, char** argv) {
    ovx::PrepareChromiumRuntime({});
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = 0;
    {
        ovx::TEngineProfiles profiles(QString{});
        ovx::test::GProfiles = &profiles;
        rc = RUN_ALL_TESTS();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ovx::test::GProfiles = nullptr;
    }
    return rc;
}
