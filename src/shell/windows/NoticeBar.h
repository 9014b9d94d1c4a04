#pragma once
// A bar above the pages that tells the user what the program did with a damaged file of its
// own, or what it could not save and why. Each text is shown once however often it comes, in
// one bar, so a failing disk never raises a flood of boxes.
#include <QFrame>
#include <initializer_list>
#include <string>

class QLabel;

namespace ovx {

class TfrmMain;

class TNoticeBar : public QFrame {
public:
    // The window's bar, made (hidden) on first use above the pages.
    static TNoticeBar& Of(TfrmMain& window);
    // Shows text unless the bar has shown it already.
    void Say(const std::string& text);
    QString Text() const;

private:
    explicit TNoticeBar(TfrmMain& window);
    QLabel* FLabel = nullptr;
    QStringList FSaid;
};

// After a write: when it failed, says once that what (already in the interface language) was
// not saved, with the reason errno holds. Returns saved.
bool SayIfNotSaved(TfrmMain& window, bool saved, const std::string& what);

// The language's text for key with each "%s" replaced by the next argument.
std::string NoticeText(const char* key, std::initializer_list<std::string> arguments);

} // namespace ovx
