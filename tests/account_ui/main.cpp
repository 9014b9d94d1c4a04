#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Web engine pages need shared GL contexts, and the engine's sandbox cannot start in
    // the containers the tests run in.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
