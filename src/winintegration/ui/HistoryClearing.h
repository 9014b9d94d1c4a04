#pragma once
// Clearing the browsing history: HTTP caches, cookies and visited links of both engine
// profiles, and the typed-address list.
namespace ovx {

class TEngineProfiles;
class TRegistry;

void ClearBrowsingHistory(TEngineProfiles& profiles, TRegistry& currentUser);

} // namespace ovx
