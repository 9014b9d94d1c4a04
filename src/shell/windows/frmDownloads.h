#pragma once
// The download list: one row per download with its name, a progress bar, speed and sizes,
// and buttons to cancel it, open the file or open its folder; finished rows can be cleared.
#include "pageengine/pages/DcefBrowserEvents.h"

#include <QWidget>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace ovx {

class TDcefBrowserDownloadManager;
class TDcefDownloadItem;

// "1.5 MB", "320 KB", "12 B".
QString ByteSizeText(qint64 bytes);

class TfrmDownloads : public QWidget {
    Q_OBJECT
public:
    TfrmDownloads(TDcefBrowserDownloadManager& manager, QWidget* parent = nullptr);

    // The manager's OnDownloadUpdated: refreshes that row (or all rows when the list changed).
    void ItemUpdated(int itemIndex, TBrowserDownloadUpdatedKind kind);
    void Rebuild();
    void ApplyTexts();

    struct TRow {
        QWidget* Box;
        QLabel* Name;
        QLabel* Status;
        QProgressBar* Progress;
        QPushButton* Cancel;
        QPushButton* Open;
        QPushButton* Folder;
    };
    const std::vector<TRow>& Rows() const { return FRows; }
    QPushButton* btnClear = nullptr;

protected:
    void keyPressEvent(class QKeyEvent* e) override;

private:
    void Fill(TRow& row, const TDcefDownloadItem& item);
    // A file or folder to the desktop; a message box when no program takes it.
    void OpenOnDesktop(const QString& target);

    TDcefBrowserDownloadManager& FManager;
    QVBoxLayout* FList;
    QLabel* FEmpty;
    std::vector<TRow> FRows;
};

} // namespace ovx
