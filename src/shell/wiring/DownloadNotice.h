#pragma once
// A short notice in the status row while a file downloads and after it has arrived: the
// file's name and, once it is there, a link that opens it. Downloads saved without a
// question would otherwise come and go unseen.
#include "pageengine/pages/DcefBrowserEvents.h"

#include <QWidget>

class QLabel;
class QTimer;
class QToolButton;

namespace ovx {

class TDcefBrowserDownloadManager;

class TDownloadNotice : public QWidget {
public:
    TDownloadNotice(TDcefBrowserDownloadManager& manager, QWidget* parent);

    // A report of the download list (index of the item, what happened).
    void Updated(int index, TBrowserDownloadUpdatedKind kind);
    // A file the program saved itself (a paper): its name and a link to its folder.
    void ShowSaved(const QString& path);

    QLabel* lbText = nullptr;
    QToolButton* btnOpen = nullptr;
    // How long the notice of a finished download stays.
    static constexpr int kShownMs = 15000;

private:
    TDcefBrowserDownloadManager& FManager;
    QTimer* FHide = nullptr;
    QString FPath;
};

} // namespace ovx
