#include "shell/windows/DesktopOpen.h"

#include "shell/core/ShellTexts.h"

#include <QCoreApplication>
#include <QProcess>
#include <memory>

namespace ovx {

void OpenOnDesktop(const QString& target, std::function<void()> failed) {
    // Owned by the application, not by a window that may close meanwhile; a handler that
    // keeps xdg-open waiting (some do until their program ends) costs one idle process.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({target});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    auto done = std::make_shared<bool>(false);
    auto report = [process, done, failed](bool ok) {
        if (*done) return;
        *done = true;
        process->deleteLater();
        if (!ok && failed) failed();
    };
    QObject::connect(process, &QProcess::finished, process,
                     [report](int code, QProcess::ExitStatus status) {
                         report(status == QProcess::NormalExit && code == 0);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [report](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) report(false);
                     });
    process->start();
}

QString DesktopOpenFailedText(const QString& target) {
    QString text = QString::fromStdString(ShellMessage("sOpenFailed"));
    const qsizetype at = text.indexOf(QStringLiteral("%s"));
    return at < 0 ? text + QLatin1Char(' ') + target : text.replace(at, 2, target);
}

} // namespace ovx
