#include "transport/Un_SendNotices.h"

#include "platform/CodePage.h"
#include "platform/Trace.h"
#include "transport/Un_P2PCore.h"
#include "transport/Un_SlideWindow.h"

namespace ovx {

TSendNotices::~TSendNotices() = default;

void TSendNotices::Keep(std::unique_ptr<TSlideWindow> Window) {
    FKept.push_back(std::move(Window));
}

void TSendNotices::Raise(TP2PCore* Core) {
    using K = TSendNotice::TKind;
    // A handler may end up here again (it sends, and that send ends a message): what is
    // raised is taken out first.
    std::vector<TSendNotice> notices;
    notices.swap(FNotices);
    for (const TSendNotice& n : notices) {
        const std::string ip =
            n.Kind == K::Progress || n.Kind == K::Resize ? std::string() : IpToStr(n.Dest.Ip);
        switch (n.Kind) {
        case K::Progress:
            if (Core->OnSendProgress)
                Core->OnSendProgress(n.GUID, n.TaskID, n.Progress, n.Value, n.Cycle, n.Bytes);
            break;
        case K::Resize:
            if (Core->OnResizeSlideWindow) Core->OnResizeSlideWindow(n.Value);
            break;
        case K::Finished:
            if (Core->OnSendFinished) {
                Core->BeforeEvent();
                Core->OnSendFinished(n.GUID, n.TaskID, ip, n.Dest.Port, n.Value);
            }
            break;
        case K::StreamFinished:
            if (Core->OnSendStreamFinished) {
                Core->BeforeEvent();
                Core->OnSendStreamFinished(n.GUID, ip, n.Dest.Port, n.Value, n.Data);
            }
            break;
        case K::Timeout:
            if (Core->OnSendTimeout) {
                Core->BeforeEvent();
                Core->OnSendTimeout(n.GUID, n.TaskID, ip, n.Dest.Port, n.Data);
            }
            break;
        case K::Break:
            WriteLog("", "用户中断，发送方释放资源...");
            if (Core->OnSendBreak) {
                Core->BeforeEvent();
                Core->OnSendBreak(n.GUID, n.TaskID, ip, n.Dest.Port);
            }
            break;
        }
    }
    FKept.clear();
}

} // namespace ovx
