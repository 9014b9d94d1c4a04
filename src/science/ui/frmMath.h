#pragma once
// The formula editor window: the library's formula editor page in a compatibility page,
// driven by the page's status texts; the result goes into the opening page once.
#include "science/ui/EditorHost.h"

#include <QWidget>

namespace ovx {

class TIECompatBrowser;

class TfrmMath : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 509;
    static constexpr int kClientHeight = 394;

    // A top-level, application-modal window that deletes itself when it closes.
    explicit TfrmMath(TEditorHost host);
    ~TfrmMath() override;

    // Both run script in the editor page; errors stay in the page.
    void ExecScript(const std::string& Str);
    void SetConfig(const std::string& Str) { ExecScript(Str); }
    bool HasSave() const { return FHasSave; }

    TIECompatBrowser* wb1 = nullptr;

protected:
    bool event(QEvent* e) override;

private:
    void FormCreate();
    void wb1StatusTextChange(const std::string& text);
    void LoadData();        // message 1025
    void FillScripts();     // message 1026
    void ConfigureEditor(); // message 1027
    void Save();

    TEditorHost FHost;
    std::string FAppPath;
    bool FHasSave = false;
};

} // namespace ovx
