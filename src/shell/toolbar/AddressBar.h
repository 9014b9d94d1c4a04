#pragma once
// The address bar: an editable box whose drop-down list holds the last typed addresses
// (kept across runs). While typing, a list of suggestions opens under it (typed addresses,
// favorites, visited pages and a search line) and a typed host is completed in place.
// Enter is reported, not handled here.
#include "shell/history/AddressSuggestions.h"

#include <QComboBox>
#include <functional>
#include <string>
#include <vector>

class QCompleter;
class QStandardItemModel;
class QAbstractItemView;

namespace ovx {

class TRegistry;

class TAddressBar : public QComboBox {
public:
    // history: where typed addresses are kept (Internet Explorer's "TypedURLs" key).
    explicit TAddressBar(TRegistry* history, QWidget* parent = nullptr);

    std::string Text() const;
    void SetText(const std::string& text);
    // An address the page reports: shown, unless the user is typing one here.
    void SetPageAddress(const std::string& text);
    void SelectAll();
    // True once the user has typed since the text was last set.
    bool UserEdited() const { return FUserEdited; }
    void ForgetUserEdit() { FUserEdited = false; }
    // Puts an address at the top of the drop-down list and stores the list.
    void RememberTyped(const std::string& address);
    std::vector<std::string> TypedAddresses() const;

    std::function<void()> OnEnter;
    // Esc: back to the address the page last reported.
    void RestorePageAddress();
    // True when Esc belongs to the box: it has the keyboard and shows another text than the
    // page's address (the window's Esc stops loading otherwise).
    bool WantsEscape() const;
    // The lines for a typed text; none: the typed addresses only.
    std::function<std::vector<TSuggestion>(const std::string& text)> SuggestionSource;
    // Shift+Delete on a line: the line has left the list; the owner forgets the address.
    std::function<void(const TSuggestion& line)> OnRemoveSuggestion;
    // Removes a typed address from the drop-down list and the store.
    void ForgetTyped(const std::string& address);
    // The list of suggestions and the lines it shows now.
    QAbstractItemView* SuggestionList() const;
    const std::vector<TSuggestion>& Suggestions() const { return FLines; }
    // True during OnEnter when Enter chose the search line.
    bool SearchChosen() const { return FSearchChosen; }

    static constexpr int kMaxTyped = 20;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadTyped();
    void StoreTyped();
    void Enter();
    void EscapePressed(); // closes the suggestions and brings the page's address back
    void Typed(const QString& text);
    void ShowSuggestions(const std::string& text);
    void RemoveCurrentSuggestion();
    TRegistry* FHistory;
    bool FUserEdited = false;
    std::string FPageAddress;
    QCompleter* FSuggest = nullptr;
    QStandardItemModel* FLinesModel = nullptr;
    std::vector<TSuggestion> FLines;
    QString FLastTyped; // what the user typed, without a completed host
    bool FFilling = false;
    bool FSearchChosen = false;
};

} // namespace ovx
