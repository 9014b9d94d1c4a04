#include "common/EngineTestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace ovx::test {
TEngineProfiles* GProfiles = nullptr;
}

int main(int argc, char** argv) {
    // Settings, registry store and the program folder live inside the test. The program folder
    // holds the real editor library and whatever resource pack a test writes; it must be set
    // before the engine profiles exist, since the "res:" handler is bound to it.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    const QString program = home.path() + QStringLiteral("/Orbivex/");
    QDir().mkpath(program + QStringLiteral("Temp"));
    QFile::link(qEnvironmentVariable("OVX_PROGRAM_DIR") + QStringLiteral("/Glyphon.dll"),
                program + QStringLiteral("Glyphon.dll"));
    QFile::link(qEnvironmentVariable("OVX_PROGRAM_DIR") + QStringLiteral("/Template"),
                program + QStringLiteral("Template"));
    QFile::link(qEnvironmentVariable("OVX_PROGRAM_DIR") + QStringLiteral("/MathJax"),
                program + QStringLiteral("MathJax"));
    qputenv("ORBIVEX_PROGRAM_DIR", program.toUtf8());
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
