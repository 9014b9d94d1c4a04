#include "winintegration/ui/HistoryClearing.h"

#include "pageengine/engine/EngineRuntime.h"
#include "platform/Registry.h"
#include "winintegration/InternetOptions.h"

#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace ovx {

void ClearBrowsingHistory(TEngineProfiles& profiles, TRegistry& currentUser) {
    // Both profiles, also one no page has used yet in this run: it keeps last run's data.
    for (QWebEngineProfile* profile : {profiles.Chromium(), profiles.IE()}) {
        profile->clearHttpCache();
        profile->cookieStore()->deleteAllCookies();
        profile->clearAllVisitedLinks();
    }
    currentUser.DeleteKey(kTypedURLsKey);
}

} // namespace ovx
