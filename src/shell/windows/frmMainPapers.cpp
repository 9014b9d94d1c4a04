// The main window's part that opens local paper files: answer files in the answer page,
// paper containers in the paper viewer.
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
        const std::string address = FContext.Folders.TemplateURL + "answer.htm";
        cbURL->SetText(address);
        OpenHost(ktIE, address);
        return true;
    }
    return FContext.Hooks.OpenPaperView && FContext.Hooks.OpenPaperView(*this, *path);
}

} // namespace ovx
