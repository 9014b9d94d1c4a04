/*
 * Keeps the list of downloads and turns engine reports into events for the control. The first
 * report of an id only adds an item; HandleBeforeDownload or HandleSavedPage must then find that
 * item to give it a file name. Later reports go through UpdateInfo, which announces nothing but an
 * ending until the name is there. Items are looked up by id, while listeners get the position in
 * the list. Recount keeps an atomic count of running items, so that the exit thread can wait
 * without touching the list.
 */
#include "pageengine/downloads/DownloadManager.h"

#include "pageengine/downloads/DownloadNaming.h"

#include <chrono>
#include <ctime>
#include <sys/stat.h>

namespace ovx {
namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a link whose target is missing still counts as a taken name.
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

TDcefDownloadItem::TDcefDownloadItem(
    TDcefBrowserDownloadManager* manager, std::shared_ptr<TEngineDownload> engine,
    std::function<void(int, TBrowserDownloadUpdatedKind)> onDownloadUpdated)
    : FPDownloadManager(manager), FOnDownloadUpdated(std::move(onDownloadUpdated)),
      FEngine(std::move(engine)) {
    FID = FEngine->Id();
    FTotalBytes = FEngine->TotalBytes();
    FStartTime = FEngine->StartTime();
    // Only the path is taken here; FFileName stays empty until UpdataFileName runs, and that holds
    // back the start event.
    FFullPath = FEngine->FullPath();
    FUrl = FEngine->Url();
    FMimeType = FEngine->MimeType();
}

int TDcefDownloadItem::ItemIndex() const {
    const auto& items = FPDownloadManager->FDownloadItems;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this) return int(i);
    return -1;
}

bool TDcefDownloadItem::DoCancel() {
    // The callback is set when the start is announced, so before that nothing is cancelled and the
    // result is false.
    if (!FCefDownloadItemCallback) return false;
    FCefDownloadItemCallback->Cancel();
    return true;
}

void TDcefDownloadItem::UpdataFileName(const std::string& fullPath) {
    // An empty path, as from an engine that no longer has its request, leaves the earlier name in
    // place.
    if (fullPath.empty()) return;
    FFullPath = fullPath;
    const size_t slash = fullPath.find_last_of('/');
    FFileName = slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);
}

std::vector<TBrowserDownloadUpdatedKind> TDcefDownloadItem::UpdateInfo(TEngineDownload& report,
                                                                       bool& downloadComplete) {
    std::vector<TBrowserDownloadUpdatedKind> kinds;
    // An ended item stays ended: engines repeat their last report.
    if (FComplete || FCanceled) return kinds;
    FCurrentSpeed = report.CurrentSpeed();
    FPercentComplete = report.PercentComplete();
    FReceivedBytes = report.ReceivedBytes();
    // A report without a known size (-1) must not wipe out a size learned earlier.
    if (report.TotalBytes() > 0) FTotalBytes = report.TotalBytes();
    FComplete = report.IsComplete();
    if (report.EndTime() > 0) FEndTime = report.EndTime();
    const bool inProgress = report.IsInProgress();
    auto announceStart = [&] {
        if (FSendStartDownloadMSG || FFileName.empty()) return false;
        FSendStartDownloadMSG = true;
        FCefDownloadItemCallback = FEngine;
        kinds.push_back(BrowserDownloadUpdated_Start);
        return true;
    };
    if (FComplete && !inProgress) {
        // Listeners see Start once before the end, even of a download that ends at once.
        announceStart();
        downloadComplete = true;
        kinds.push_back(BrowserDownloadUpdated_End);
    } else if (!inProgress) {
        // A user's cancel and an engine failure both end here; only FFailure tells them apart. No
        // start is sent first, so an item stopped before it was named announces Canceled alone.
        FComplete = false;
        FCanceled = true;
        FFailure = report.Failure();
        if (FEndTime <= 0) FEndTime = Now();
        kinds.push_back(BrowserDownloadUpdated_Canceled);
    } else if (!announceStart() && FSendStartDownloadMSG) {
        // Reports before the start (the file not yet named) are not announced.
        kinds.push_back(BrowserDownloadUpdated_Progress);
    }
    return kinds;
}

TDcefBrowserDownloadManager::~TDcefBrowserDownloadManager() {
    // The flag goes up before the join, so the waiter leaves its loop at the next poll instead of
    // holding the destructor until the downloads end.
    FStopWaiter = true;
    if (FExitWaiter.joinable()) FExitWaiter.join();
}

int TDcefBrowserDownloadManager::AddItem(
    std::shared_ptr<TEngineDownload> engine,
    std::function<void(int, TBrowserDownloadUpdatedKind)> onDownloadUpdated) {
    FDownloadItems.push_back(
        std::make_unique<TDcefDownloadItem>(this, std::move(engine), std::move(onDownloadUpdated)));
    Recount();
    return int(FDownloadItems.size()) - 1;
}

bool TDcefBrowserDownloadManager::CancelDownload(int id) {
    TDcefDownloadItem* item = GetItemByID(id);
    return item && item->DoCancel();
}

void TDcefBrowserDownloadManager::CancelAllDownloadAndSave() {
    for (auto& item : FDownloadItems) {
        if (item->FComplete) continue;
        item->DoCancel();
        // FCanceled is left to the engine's next report, so the item still counts as running; the
        // end time is stamped now in case no report follows.
        if (item->FEndTime <= 0) item->FEndTime = Now();
    }
}

void TDcefBrowserDownloadManager::Clear() {
    // Walks backwards so that an erase shifts only items already visited. Cancelled items stay in
    // the list, and an index held from before may be stale.
    for (int i = int(FDownloadItems.size()) - 1; i >= 0; --i)
        if (FDownloadItems[i]->FID == -1 || FDownloadItems[i]->FComplete)
            FDownloadItems.erase(FDownloadItems.begin() + i);
    Recount();
}

TDcefDownloadItem* TDcefBrowserDownloadManager::GetDownloadItem(int index) const {
    if (index < 0 || index >= int(FDownloadItems.size())) return nullptr;
    return FDownloadItems[index].get();
}

TDcefDownloadItem* TDcefBrowserDownloadManager::GetItemByID(int id) const {
    const int index = ItemsIdToIndex(id);
    return index < 0 ? nullptr : FDownloadItems[index].get();
}

int TDcefBrowserDownloadManager::ItemsIdToIndex(int id) const {
    for (size_t i = 0; i < FDownloadItems.size(); ++i)
        if (FDownloadItems[i]->FID == id) return int(i);
    return -1;
}

bool TDcefBrowserDownloadManager::Downloading() const {
    for (const auto& item : FDownloadItems)
        if (item->Running()) return true;
    return false;
}

// Must follow each change to the list or to an item's state, because the exit thread sees only
// this number and never walks the vector.
void TDcefBrowserDownloadManager::Recount() {
    int running = 0;
    for (const auto& item : FDownloadItems)
        running += item->Running() ? 1 : 0;
    FRunning = running;
}

void TDcefBrowserDownloadManager::HandleDownloadUpdated(
    const std::shared_ptr<TEngineDownload>& engine,
    const std::function<void(int, TBrowserDownloadUpdatedKind)>& onDownloadUpdated) {
    if (!engine->IsValid()) return;
    TDcefDownloadItem* item = GetItemByID(engine->Id());
    if (!item) {
        AddItem(engine, onDownloadUpdated); // the first report is not announced
        return;
    }
    bool complete = false;
    const auto kinds = item->UpdateInfo(*engine, complete);
    Recount();
    if (!item->FOnDownloadUpdated) return;
    const int index = item->ItemIndex();
    auto notify = item->FOnDownloadUpdated; // a handler may clear the list
    for (TBrowserDownloadUpdatedKind kind : kinds)
        notify(index, kind);
}

void TDcefBrowserDownloadManager::HandleBeforeDownload(
    const std::shared_ptr<TEngineDownload>& engine, const std::string& suggestedName,
    const std::string& folder, bool autoDown) {
    TDcefDownloadItem* item = GetItemByID(engine->Id());
    if (!item) {
        engine->Cancel();
        return;
    }
    const std::string name = PlainDownloadName(suggestedName);
    if (!EnsureDownloadFolder(folder)) {
        // The engine would drop it without a word.
        engine->Cancel();
        if (OnNoFolder) OnNoFolder(name, folder);
        return;
    }
    // A name taken by a download still running counts as taken, even before its file exists.
    // Not this one's own: it starts out with the engine's default path, which is the same
    // name when the folder is the engine's own download folder.
    auto taken = [this, item](const std::string& path) {
        if (FileExists(path)) return true;
        for (const auto& other : FDownloadItems)
            if (other.get() != item && other->Running() && other->FFullPath == path) return true;
        return false;
    };
    // With "a.pdf" on disk and "a(1).pdf" held by a running download, the result is "a(2).pdf".
    const std::string path = DownloadTargetPath(folder, name, taken);
    // The name is claimed before Continue, which may sit in a save dialog; another download
    // arriving meanwhile then finds it taken.
    item->UpdataFileName(path);
    if (!engine->Continue(path, !autoDown)) {
        engine->Cancel();
        return;
    }
    // The user may have picked another name in the save dialog.
    item->UpdataFileName(engine->FullPath());
}

void TDcefBrowserDownloadManager::HandleSavedPage(const std::shared_ptr<TEngineDownload>& engine) {
    TDcefDownloadItem* item = GetItemByID(engine->Id());
    const std::string path = engine->FullPath();
    // Continue gets back the engine's own path, so an existing file does not lead to a numbered
    // name here.
    if (!item || path.empty() || !engine->Continue(path, false)) {
        engine->Cancel();
        return;
    }
    item->UpdataFileName(path);
}

void TDcefBrowserDownloadManager::AppExitWhenAllItemStopDownload(std::function<void()> exit) {
    if (FExitWaiter.joinable()) return; // already waiting
    // exit runs on this thread, which the destructor joins, so exit must not destroy the manager
    // directly.
    FExitWaiter = std::thread([this, exit = std::move(exit)] {
        while (!FStopWaiter && FRunning > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (!FStopWaiter) exit();
    });
}

} // namespace ovx
