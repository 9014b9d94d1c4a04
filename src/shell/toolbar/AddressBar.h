#pragma once
// The address bar: an editable box whose drop-down list holds the last typed addresses
// (kept across runs) and suggests them while typing. Enter is reported, not handled here.
#include <QComboBox>
#include <functional>
#include <string>
#include <vector>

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

    static constexpr int kMaxTyped = 20;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadTyped();
    void Enter();
    TRegistry* FHistory;
    bool FUserEdited = false;
    std::string FPageAddress;
};

} // namespace ovx
