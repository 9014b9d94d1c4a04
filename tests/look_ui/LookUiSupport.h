#pragma once
// Shared bits of the widget tests: where the sample skins are, where pictures are kept.
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdlib>

namespace ovx::test {

inline QString SourceDir() {
    const char* dir = std::getenv("OVX_SOURCE_DIR");
    return dir ? QString::fromUtf8(dir) : QStringLiteral(".");
}

inline QString SampleProgramDir() {
    return SourceDir() + QStringLiteral("/data/program/");
}

inline QString SkinConfig(const QString& skin) {
    return SampleProgramDir() + QStringLiteral("Skins/") + skin + QStringLiteral("/Config.ini");
}

// Screenshots are kept as artefacts under the build folder.
inline QString SaveArtefact(const QImage& image, const QString& name) {
    const char* build = std::getenv("OVX_BUILD_DIR");
    const QString dir =
        QString::fromUtf8(build ? build : ".") + QStringLiteral("/test-artifacts/look");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    image.save(path);
    return path;
}

} // namespace ovx::test
