// The main window's part that opens local paper files: answer files in the answer page,
// paper containers in the paper viewer.
#include "pageengine/pages/BrowserPage.h"
#include "pageengine/pages/DcefBrowser.h"
#include "platform/Paths.h"
#include "shell/core/PaperFiles.h"
#include "shell/toolbar/AddressBar.h"
#include "shell/windows/frmMain.h"

namespace ovx {

bool TfrmMain::OpenPaperFile(const std::string& argument) {
    const auto path = PaperFileOfArgument(argument, WorkingDir());
    if (!path) return false;
    if (PaperFileKindOf(*path) == TPaperFileKind::Answer) {
        // As typed into the address bar: the answer page shows the pending file once it has
        // loaded. The command channel lives on the compatibility engine only.
        PendingAnswerFile = *path;
        PendingAnswerPageID = -1;
        const std::string address = FContext.Folders.TemplateURL + "answer.htm";
        cbURL->SetText(*path);
        OpenHost(ktIE, address);
        // The answer file belongs to the tab that went to the answer page.
        if (TBrowserPage* page = MyBrowser1->ActivePage()) {
            PendingAnswerPageID = page->PageID();
            AnswerFileOfPage[page->PageID()] = *path;
        }
        cbURL->SetText(*path);
        return true;
    }
    return FContext.Hooks.OpenPaperView && FContext.Hooks.OpenPaperView(*this, *path);
}

std::string TfrmMain::ShownAddress(int pageID, const std::string& address) const {
    const auto it = AnswerFileOfPage.find(pageID);
    if (it != AnswerFileOfPage.end() && address == FContext.Folders.TemplateURL + "answer.htm")
        return it->second;
    return address;
}

} // namespace ovx
