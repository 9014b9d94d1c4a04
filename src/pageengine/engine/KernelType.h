#pragma once
// Engine kinds and page-state kinds shared by the page control and the shell. Plain C++, so the
// shell's rule code can use them without Qt.

namespace ovx {

enum TKernelType { ktIE = 0, ktWebKit = 1, ktNone = 2 };

enum TBrowserDataChangeKind {
    BrowserDataChange_StatusMessage = 0,
    BrowserDataChange_Address = 1,
    BrowserDataChange_Title = 2
};

} // namespace ovx
