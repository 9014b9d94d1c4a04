/*
 * Keeps the interface texts in one map that several threads may read while a language change
 * replaces it. Lookups take the lock shared, Assign and Clear take it exclusively, and keys are
 * folded with LowerAscii both on storing and on lookup so that they meet.
 */
#include "look/MessageList.h"

#include "platform/CodePage.h"

#include <mutex>

namespace ovx {

std::string TMessageList::Get(std::string_view key) const {
    std::shared_lock lock(FLock);
    const auto it = FValues.find(LowerAscii(key));
    // Returned as a copy made under the lock, so the caller's text survives a later Assign.
    return it == FValues.end() ? std::string() : it->second;
}

bool TMessageList::Contains(std::string_view key) const {
    std::shared_lock lock(FLock);
    return FValues.count(LowerAscii(key)) != 0;
}

void TMessageList::Assign(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::unordered_map<std::string, std::string> values;
    // emplace does not overwrite, which is what makes the first of repeated keys count.
    for (const auto& [key, value] : lines)
        values.emplace(LowerAscii(key), value);
    // The new map is built before locking, so readers wait only for the swap. The old texts end up
    // in values, which is declared before the lock and therefore freed after it is released.
    std::unique_lock lock(FLock);
    FValues.swap(values);
}

void TMessageList::Clear() {
    std::unique_lock lock(FLock);
    FValues.clear();
}

size_t TMessageList::Count() const {
    std::shared_lock lock(FLock);
    return FValues.size();
}

TMessageList& Messages() {
    // Created on the first call; C++ makes that initialisation happen once even when threads race
    // for it.
    static TMessageList list;
    return list;
}

const std::vector<std::string_view> kProgramMessageKeys = {
    "sCloseConfirmMsg",
    "sCloseConfirm",
    "sClose",
    "sCancel",
    "sIEHint",
    "sWebkitHint",
    "sHint",
    "sAddFavoSuccess",
    "sAddURLToDir",
    "sOpenDirAllURL",
    "sDeleteHistory",
    "sDeleteHistorySuccess",
    "sLoginCaption",
    "sError",
    "sUserIDError",
    "StrNewTab",
    "StrNewTabEx",
    "StrShowFav",
    "StrDeleteTab",
    "StrPinThisTab",
    "StrUnpinThisTab",
    "StrNoCaption",
    // Command channel of compatibility pages.
    "sLoginFirst",
    "sErrorHint",
    "sAttachmentListError",
    "sFetching",
    // Page dialogs, the close question's check box, the status row.
    "sAuthCaption",
    "sAuthPassword",
    "sAuthUser",
    "sJsDialogCaption",
    "sLeavePageCaption",
    "sLeavePageChanges",
    "sLeavePageMsg",
    "sOK",
    "sOpenExternal",
    "sStopDialogs",
    "sRemember",
    "sDone",
    "sLoading",
    "sNoTitle",
    // Downloads.
    "sDownloads",
    "sDownloadCanceled",
    "sDownloadClear",
    "sDownloadDone",
    "sDownloadFolder",
    "sDownloadOpen",
    "sDownloadSaveAs",
    "sDownloadingCloseMsg",
};

} // namespace ovx
