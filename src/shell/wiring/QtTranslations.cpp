#include "shell/wiring/QtTranslations.h"

#include "platform/Trace.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTabBar>
#include <QTranslator>
#include <vector>

namespace ovx {

std::string QtLocaleForLanguage(const std::string& language) {
    const QString name = QString::fromStdString(language).trimmed();
    if (name.compare(QLatin1String("English"), Qt::CaseInsensitive) == 0 || name.isEmpty())
        return {};
    if (name.contains(QStringLiteral("繁")) || name.contains(QStringLiteral("正體")))
        return "zh_TW";
    if (name.contains(QStringLiteral("中文")) || name.contains(QStringLiteral("简体")) ||
        name.compare(QLatin1String("Chinese"), Qt::CaseInsensitive) == 0)
        return "zh_CN";
    // Another language file named after its locale ("de_DE", "ja") gets Qt's texts for it.
    const QLocale locale(name);
    return locale.language() == QLocale::C ? std::string() : locale.name().toStdString();
}

namespace {

// Qt gives a tab's close button its tooltip once, when the button is made, and never again on
// a language change; the buttons that exist take the new language here.
void RetranslateTabCloseButtons() {
    const QString tip = QCoreApplication::translate("CloseButton", "Close Tab");
    for (QWidget* widget : QApplication::allWidgets())
        if (qobject_cast<QTabBar*>(widget->parentWidget()) &&
            QLatin1String(widget->metaObject()->className()) == QLatin1String("CloseButton"))
            widget->setToolTip(tip);
}

} // namespace

void ApplyQtTranslations(const std::string& language) {
    static std::vector<QPointer<QTranslator>> installed;
    for (const QPointer<QTranslator>& t : installed)
        if (t) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    installed.clear();
    const std::string locale = QtLocaleForLanguage(language);
    if (locale.empty()) return RetranslateTabCloseButtons();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // qtbase holds the dialogs and buttons; the others cover print preview and the engine.
    for (const char* catalog : {"qtbase", "qtwebengine"}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QLatin1String(catalog) + QLatin1Char('_') +
                                 QString::fromStdString(locale),
                             folder)) {
            QCoreApplication::installTranslator(translator);
            installed.emplace_back(translator);
        } else {
            delete translator;
            WriteLog("语言：", std::string("no Qt translation ") + catalog + "_" + locale);
        }
    }
    RetranslateTabCloseButtons();
}

} // namespace ovx
