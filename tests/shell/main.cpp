#include "common/EngineTestMain.h"

#include <QFile>
#include <QTemporaryDir>

namespace ovx::test {
TEngineProfiles* GProfiles = nullptr;
}

int main(int argc, char** argv) {
    // The registry store lives under the user's config folder: keep it inside the test.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    // A desktop-sized screen: the window's minimum size is 800 x 640, more than the offscreen
    // platform's default screen.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QStringLiteral("offscreen")) {
        const QString config = home.path() + QStringLiteral("/screen.json");
        QFile f(config);
        if (f.open(QIODevice::WriteOnly))
            f.write(R"({"screens":[{"name":"test","x":0,"y":0,"width":1600,"height":1200,)"
                    R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
        f.close();
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    }
    return ovx::test::RunEngineTests(argc, argv);
}
