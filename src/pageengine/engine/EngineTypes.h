#pragma once
// Plain descriptions of what the engine reports, shared by the event table, the control's
// events and the shell. No Qt here, so rule code and tests can use them.
#include "pageengine/engine/KernelType.h"

#include <functional>
#include <string>
#include <vector>

namespace ovx {

struct TFrameInfo {
    bool IsMain = true;
    std::string Url;
};

enum class TTerminationStatus { Normal, Abnormal, Crashed, Killed };
enum class TFocusSource { Navigation, System };

struct TContextMenuParams {
    int X = 0, Y = 0;
    std::string LinkUrl;
    std::string SelectionText;
    bool Editable = false;
};

// A key as the engine reports it: the kind, the modifier flags and the Windows key code
// (VK_F12 = 123 ...), so key rules read the same on every platform.
enum class TKeyEventKind { RawKeyDown, KeyUp, Char };
enum TKeyModifier : unsigned {
    kmShift = 1u << 1,
    kmControl = 1u << 2,
    kmAlt = 1u << 3,
};
struct TKeyEvent {
    TKeyEventKind Kind = TKeyEventKind::RawKeyDown;
    unsigned Modifiers = 0;
    int WindowsKeyCode = 0;
    bool AutoRepeat = false;
};

enum TJsDialogType { JSDIALOGTYPE_ALERT = 0, JSDIALOGTYPE_CONFIRM = 1, JSDIALOGTYPE_PROMPT = 2 };
// Continues the page's script: OK or Cancel and, for a prompt, the text.
using TJsDialogCallback = std::function<void(bool ok, const std::string& text)>;

// Where a pop-up goes; the handler of OnBeforePopup fills it in.
struct TPopupTarget {
    class TBrowserPage* Page = nullptr; // the page that takes the pop-up, or none
};

struct TRequestInfo {
    std::string Url;
    std::string Method = "GET";
    bool UserGesture = false;
};

// Continues an authentication: user name and password; Cancel() fails the request.
struct TAuthCallback {
    std::function<void(const std::string& user, const std::string& password)> Continue;
    std::function<void()> Cancel;
};

enum class TFileDialogMode { Open, OpenMultiple, OpenFolder, Save };
using TFileDialogCallback = std::function<void(const std::vector<std::string>& paths)>;

} // namespace ovx
