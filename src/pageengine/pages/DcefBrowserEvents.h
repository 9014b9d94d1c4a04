/*
 * Declares std::function slots that start empty, for the shell to fill in and the control to call.
 * TCustomDcefBrowser inherits them publicly, so they are assigned on the control itself. Answers
 * travel in two ways: through a reference parameter, which has to be set before the handler
 * returns, or through a callback parameter. A page index holds only until the list changes, so a
 * handler that wants to remember a page should turn it into an id with PageIndexToID. Calling an
 * empty slot throws std::bad_function_call, so it must be tested first.
 */
#pragma once
// The engine events the multi-page control raises to the shell. Each carries the page's
// current index in the control's list first; where the shell can answer, the answer is the
// last parameter, passed by reference. Only assigned events are raised.
#include "pageengine/engine/EngineTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ovx {

// What OnDownloadUpdated reports about an item. The values are written out, so a new name put
// between them does not shift the rest.
enum TBrowserDownloadUpdatedKind {
    BrowserDownloadUpdated_Start = 0,
    BrowserDownloadUpdated_Progress = 1,
    BrowserDownloadUpdated_End = 2,
    BrowserDownloadUpdated_Canceled = 3
};

// A slot holds one handler, and a second assignment replaces the first. A handler that captures an
// object must be cleared before that object goes, as the slot does not track it.
struct TDcefBrowserEngineEvents {
    std::function<void(int pageIndex)> OnLoadStart;
    std::function<void(int pageIndex, int httpStatusCode)> OnLoadEnd;
    std::function<void(int pageIndex, const TFrameInfo&, int errorCode,
                       const std::string& errorText, const std::string& failedUrl)>
        OnLoadError;
    // Cancel refers to the caller's variable and is good only during the call, so the decision
    // cannot be put off.
    std::function<void(int pageIndex, const TFrameInfo&, const TRequestInfo&, bool isRedirect,
                       bool& Cancel)>
        OnBeforeBrowse;
    std::function<void(int pageIndex, const TKeyEvent&, bool& isKeyboardShortcut, bool& Cancel)>
        OnPreKeyEvent;
    std::function<void(int pageIndex, const TKeyEvent&, bool& Cancel)> OnKeyEvent;
    // newUrl is a plain reference, so the handler can change the address by writing to it; oldUrl
    // is read-only.
    std::function<void(int pageIndex, const TFrameInfo&, const std::string& oldUrl,
                       std::string& newUrl)>
        OnResourceRedirect;
    std::function<void(int pageIndex, bool& CancelEventBuiltIn)> OnGotFocus;
    std::function<void(int pageIndex, TFocusSource, bool& CancelFocus)> OnSetFocus;
    std::function<void(int pageIndex, bool next)> OnTakeFocus;
    std::function<void(int pageIndex, const TFrameInfo&, const TContextMenuParams&)>
        OnBeforeContextMenu;
    std::function<void(int pageIndex, const TFrameInfo&)> OnContextMenuDismissed;
    std::function<void(int pageIndex, const TFrameInfo&, const TContextMenuParams&, int commandId,
                       int eventFlags, bool& CancelEventBuiltIn)>
        OnContextMenuCommand;
    // Has two answers by reference besides the callback. The callback comes by reference too, so a
    // handler that replies later needs its own copy.
    std::function<void(int pageIndex, const std::string& originUrl, const std::string& acceptLang,
                       TJsDialogType, const std::string& messageText,
                       const std::string& defaultPromptText, const TJsDialogCallback&,
                       bool& suppressMessage, bool& CancelEventBuiltIn)>
        OnJsdialog;
    std::function<void(int pageIndex, const std::string& messageText, bool isReload,
                       const TJsDialogCallback&, bool& CancelEventBuiltIn)>
        OnBeforeUnloadDialog;
    std::function<void(int pageIndex)> OnDialogClosed;
    std::function<void(int pageIndex, const std::string& pluginPath)> OnPluginCrashed;
    std::function<void(int pageIndex, const std::string& url, const std::string& policyUrl,
                       bool& CancelLoad)>
        OnBeforePluginLoad;
    std::function<void(int pageIndex, const TFrameInfo&, bool isProxy, const std::string& host,
                       int port, const std::string& realm, const std::string& scheme,
                       const TAuthCallback&, bool& CancelEventBuiltIn)>
        OnGetAuthCredentials;
    std::function<void(int pageIndex, const std::string& message, const std::string& source,
                       int line)>
        OnConsoleMessage;
    std::function<void(int pageIndex, const std::string& url, bool& allowOsExecution)>
        OnProtocolExecution;
    std::function<void(int pageIndex, TFileDialogMode, const std::string& title,
                       const std::string& defaultFileName, const std::vector<std::string>& types,
                       const TFileDialogCallback&, bool& Result)>
        OnFileDialog;
    // No reference answer here: the decision goes through the function.
    // OnCancelGeolocationPermission carries a requestId as well, so a shell can match it to a
    // prompt it is still showing.
    std::function<void(int pageIndex, const std::string& requestingUrl, int requestId,
                       const std::function<void(bool allow)>&)>
        OnRequestGeolocationPermission;
    std::function<void(int pageIndex, const std::string& requestingUrl, int requestId)>
        OnCancelGeolocationPermission;
    std::function<void(int pageIndex, const std::string& originUrl, int64_t newSize,
                       const std::function<void(bool allow)>&, bool& Result)>
        OnQuotaRequest;
    // Carries no page index, so a handler cannot tell from the arguments which page is concerned.
    std::function<void(void*& Result)> OnGetCookieManager;
    std::function<void(int pageIndex, int mask, bool& Result)> OnDragEnter;
    std::function<void(int pageIndex, int allowedOps, int x, int y, bool& Result)> OnStartDragging;
    std::function<void(int pageIndex, int operation)> OnUpdateDragCursor;
    // Present for the shell's sake; every resource request proceeds unchanged and neither is
    // ever raised.
    std::function<void(int pageIndex, const TFrameInfo&, const TRequestInfo&, bool& Cancel)>
        OnBeforeResourceLoad;
    std::function<void(int pageIndex, const TFrameInfo&, const TRequestInfo&, void*& Result)>
        OnGetResourceHandler;
    // Downloads: the item's index in the download manager's list and what happened.
    std::function<void(int dcefItemIndex, TBrowserDownloadUpdatedKind kind)> OnDownloadUpdated;
};

} // namespace ovx
