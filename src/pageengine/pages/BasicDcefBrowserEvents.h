#pragma once
// The event table of one Chromium browser: one assignable handler per engine callback. A
// handler that is not assigned gives the callback's default result (false, or nothing), so a
// table with no handlers lets the engine do everything its own way.
//
// The engine adapter (TBasicBrowser) raises these from Qt WebEngine. Callbacks without a Qt
// WebEngine counterpart keep their slot so owners compile against one table, but are never
// raised: plug-in crash and plug-in load (no plug-ins), the cookie-manager query (one cookie
// store per profile), drag enter / start dragging / drag cursor (Qt drives drag and drop
// itself), process messages (no renderer-side extension), resource handler and resource
// redirect (not observable per page in Qt), reset-dialog-state and run-modal.
#include "pageengine/engine/EngineTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace ovx {

class TEngineDownload;

// A handler slot: calling an empty slot returns the default result R{}.
template <class R, class... A> class TTableEvent {
public:
    TTableEvent& operator=(std::function<R(A...)> fn) {
        FFn = std::move(fn);
        return *this;
    }
    TTableEvent& operator=(std::nullptr_t) {
        FFn = nullptr;
        return *this;
    }
    explicit operator bool() const { return bool(FFn); }
    R operator()(A... args) const {
        if constexpr (std::is_void_v<R>) {
            if (FFn) FFn(args...);
        } else {
            if (!FFn) return R{};
            return FFn(args...);
        }
    }

private:
    std::function<R(A...)> FFn;
};

class TBasicDcefBrowserEvents {
public:
    // 1..6: messages and loading.
    TTableEvent<bool, const std::string& /*message*/> OnProcessMessageReceived;
    TTableEvent<void, const TFrameInfo&> OnLoadStart;
    TTableEvent<void, const TFrameInfo&, int /*httpStatusCode*/> OnLoadEnd;
    TTableEvent<void, const TFrameInfo&, int /*errorCode*/, const std::string& /*errorText*/,
                const std::string& /*failedUrl*/>
        OnLoadError;
    TTableEvent<void, TTerminationStatus> OnRenderProcessTerminated;
    TTableEvent<void, const std::string& /*pluginPath*/> OnPluginCrashed;
    // 7..9: focus. OnSetFocus returns true to refuse the focus.
    TTableEvent<void, bool /*next*/> OnTakeFocus;
    TTableEvent<bool, TFocusSource> OnSetFocus;
    TTableEvent<void> OnGotFocus;
    // 10..12: context menu.
    TTableEvent<void, const TFrameInfo&, const TContextMenuParams&> OnBeforeContextMenu;
    TTableEvent<bool, const TFrameInfo&, const TContextMenuParams&, int /*commandId*/,
                int /*eventFlags*/>
        OnContextMenuCommand;
    TTableEvent<void, const TFrameInfo&> OnContextMenuDismissed;
    // 13, 14: keys; true = handled, the page does not see the key.
    TTableEvent<bool, const TKeyEvent&, bool& /*isKeyboardShortcut*/> OnPreKeyEvent;
    TTableEvent<bool, const TKeyEvent&> OnKeyEvent;
    // 15..20: display.
    TTableEvent<void, bool /*isLoading*/, bool /*canGoBack*/, bool /*canGoForward*/>
        OnLoadingStateChange;
    TTableEvent<void, const TFrameInfo&, const std::string& /*url*/> OnAddressChange;
    TTableEvent<void, const std::string& /*title*/> OnTitleChange;
    TTableEvent<bool, std::string& /*text*/> OnTooltip;
    TTableEvent<void, const std::string& /*value*/> OnStatusMessage;
    TTableEvent<bool, const std::string& /*message*/, const std::string& /*source*/, int /*line*/>
        OnConsoleMessage;
    // 21, 22: downloads.
    TTableEvent<void, TEngineDownload&, const std::string& /*suggestedName*/> OnBeforeDownload;
    TTableEvent<void, TEngineDownload&> OnDownloadUpdated;
    // 23, 24: geolocation; the callback answers allow / deny.
    TTableEvent<void, const std::string& /*requestingUrl*/, int /*requestId*/,
                const std::function<void(bool allow)>&>
        OnRequestGeolocationPermission;
    TTableEvent<void, const std::string& /*requestingUrl*/, int /*requestId*/>
        OnCancelGeolocationPermission;
    // 25..28: script dialogs. The callback continues the page's script.
    TTableEvent<bool, const std::string& /*originUrl*/, const std::string& /*acceptLang*/,
                TJsDialogType /*dialogType*/, const std::string& /*messageText*/,
                const std::string& /*defaultPromptText*/, const TJsDialogCallback&,
                bool& /*suppressMessage*/>
        OnJsdialog;
    TTableEvent<bool, const std::string& /*messageText*/, bool /*isReload*/,
                const TJsDialogCallback&>
        OnBeforeUnloadDialog;
    TTableEvent<void> OnResetDialogState;
    TTableEvent<void> OnDialogClosed;
    // 29..33: life span. OnBeforePopup returns true to cancel the pop-up.
    TTableEvent<bool, const TFrameInfo&, const std::string& /*targetUrl*/,
                const std::string& /*targetFrameName*/, TPopupTarget&, TKernelType>
        OnBeforePopup;
    TTableEvent<void> OnAfterCreated;
    TTableEvent<void> OnBeforeClose;
    TTableEvent<bool> OnRunModal;
    TTableEvent<bool> OnClose;
    // 34..39: requests. OnBeforeBrowse returns true to cancel the navigation.
    TTableEvent<bool, const TFrameInfo&, const TRequestInfo&, bool /*isRedirect*/> OnBeforeBrowse;
    TTableEvent<bool, const TFrameInfo&, const TRequestInfo&> OnBeforeResourceLoad;
    TTableEvent<void*, const TFrameInfo&, const TRequestInfo&> OnGetResourceHandler;
    TTableEvent<void, const TFrameInfo&, const std::string& /*oldUrl*/, std::string& /*newUrl*/>
        OnResourceRedirect;
    TTableEvent<bool, const TFrameInfo&, bool /*isProxy*/, const std::string& /*host*/,
                int /*port*/, const std::string& /*realm*/, const std::string& /*scheme*/,
                const TAuthCallback&>
        OnGetAuthCredentials;
    TTableEvent<bool, const std::string& /*originUrl*/, int64_t /*newSize*/,
                const std::function<void(bool allow)>&>
        OnQuotaRequest;
    // 40..46: the rest.
    TTableEvent<void*> OnGetCookieManager;
    TTableEvent<void, const std::string& /*url*/, bool& /*allowOsExecution*/> OnProtocolExecution;
    TTableEvent<bool, const std::string& /*url*/, const std::string& /*policyUrl*/>
        OnBeforePluginLoad;
    TTableEvent<bool, TFileDialogMode, const std::string& /*title*/,
                const std::string& /*defaultFileName*/,
                const std::vector<std::string>& /*acceptTypes*/, const TFileDialogCallback&>
        OnFileDialog;
    TTableEvent<bool, int /*mask*/> OnDragEnter;
    TTableEvent<bool, int /*allowedOps*/, int /*x*/, int /*y*/> OnStartDragging;
    TTableEvent<void, int /*operation*/> OnUpdateDragCursor;

    // Drops every handler, so nothing reaches an owner that is going away.
    void Disconnect() { *this = TBasicDcefBrowserEvents(); }
};

} // namespace ovx
