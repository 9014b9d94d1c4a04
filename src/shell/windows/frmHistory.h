#pragma once
// The history window: visits by day, newest first, with a search box; opens entries and
// deletes entries and whole days.
#include <QWidget>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ovx {

class THistory;
class TfrmMain;

class TfrmHistory : public QWidget {
    Q_OBJECT
public:
    using TOpen = std::function<void(const std::string& url)>;
    TfrmHistory(THistory& history, TOpen open, QWidget* parent = nullptr);

    // Reads the visits again (after the queued writes), filtered by the search box.
    void Reload();
    void OpenSelected();
    void DeleteSelected();

    QLineEdit* edSearch = nullptr;
    QTreeWidget* tvHistory = nullptr; // days, each with its visits
    QPushButton* btnOpen = nullptr;
    QPushButton* btnDelete = nullptr;

    // Visits listed at most; a search reaches the older ones.
    static constexpr size_t kMaxListed = 5000;

protected:
    void keyPressEvent(class QKeyEvent* e) override;

private:
    // The texts the language file cannot reach by a control's name.
    void ShowTexts();

    THistory& FHistory;
    TOpen FOpen;
};

// Shows the main window's history window, making it on first use (Ctrl+H and the View menu).
void ShowHistoryWindow(TfrmMain& window);
// Reads the visits again when the window exists (after the history was cleared elsewhere).
void RefreshHistoryWindow(TfrmMain& window);

} // namespace ovx
