#pragma once
// The properties of a compatibility page: title, address, engine, size and last change.
#include <QDialog>
#include <QLocale>
#include <functional>

namespace ovx {

class TIECompatBrowser;

class TfrmPageProperties : public QDialog {
public:
    TfrmPageProperties(const QString& title, const QString& address, qint64 bytes,
                       const QString& lastModified, QWidget* parent);
    // The texts shown, in order, for tests and the language file.
    QStringList Values() const;

private:
    QStringList FValues;
};

// A page's "last modified" date in the form of locale; other texts unchanged.
QString PropertyDate(const QString& lastModified, const QLocale& locale);

// Reads the document's facts from the page and shows the dialog through exec.
void ShowPageProperties(TIECompatBrowser* browser, QWidget* parent,
                        const std::function<int(QDialog*)>& exec);

} // namespace ovx
