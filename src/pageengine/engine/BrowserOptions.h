#pragma once
// Options of the multi-page control.
#include <string>

namespace ovx {

class TDcefBrowserOptions {
public:
    explicit TDcefBrowserOptions(const std::string& appPath = {});

    std::string DefaultDownLoadPath; // program folder + "Download/"
    bool TerminateAppWhenAllPageClosed = true;
    bool TerminateAppWhenDownloading = false; // kept for the download manager, not read here
    bool PopupNewWindow = false;
    bool DebugToolAvailable = true;
    void* MainFormWinHandle = nullptr;
    bool AutoDown = true;
    // The advertisement switch: compatibility pages open windows only for links the user
    // clicks, never for their scripts.
    bool KillPopupAD = false;

    const std::string& DownLoadPath() const { return FDownLoadPath; }
    // A folder that does not exist stores DefaultDownLoadPath instead; an existing one is
    // stored with a trailing '/'.
    void SetDownLoadPath(const std::string& path);

private:
    std::string FDownLoadPath;
};

} // namespace ovx
