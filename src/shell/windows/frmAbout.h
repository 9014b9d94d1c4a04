#pragma once
// The About window: picture, product name, version and a link to the maker's site.
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace ovx {

class TLinkedLabel;

class TfrmAbout : public QDialog {
public:
    // openSite: opens the maker's site (in a new Chromium page); the window closes after it.
    TfrmAbout(const QString& picture, const QString& siteURL,
              std::function<void(const QString&)> openSite, QWidget* parent);

    QLabel* lbName = nullptr;
    QLabel* lbVersion = nullptr;
    QLabel* lbVersionValue = nullptr;
    QLabel* lbHome = nullptr;
    TLinkedLabel* lbLink = nullptr;
    QPushButton* btnOK = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace ovx
