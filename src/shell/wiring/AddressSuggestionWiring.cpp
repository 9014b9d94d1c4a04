#include "shell/wiring/AddressSuggestionWiring.h"

#include "shell/core/SearchRules.h"
#include "shell/history/History.h"
#include "shell/toolbar/AddressBar.h"
#include "shell/windows/frmMain.h"

#include <QElapsedTimer>
#include <memory>

namespace ovx {

void WireAddressSuggestions(TfrmMain& window) {
    TfrmMain* w = &window;
    // The favorites are files: read again when the last reading is a few seconds old, not on
    // every key.
    struct TFavoritesCache {
        std::vector<TFavoriteLink> Links;
        QElapsedTimer Age;
    };
    auto cache = std::make_shared<TFavoritesCache>();
    window.cbURL->SuggestionSource = [w, cache](const std::string& text) {
        const auto& hook = w->Hooks().FavoriteLinks;
        if (hook && (!cache->Age.isValid() || cache->Age.elapsed() > 5000)) {
            cache->Links.clear();
            for (auto& [name, url] : hook(*w))
                cache->Links.push_back({std::move(name), std::move(url)});
            cache->Age.start();
        }
        std::vector<THistoryPage> visited;
        if (THistory* history = w->History()) visited = history->Suggest(text, kMaxSuggestions);
        // No search line for what Enter opens as an address anyway ("127.0.0.1:8765/"); the
        // name lookup is left out, it is too slow for every key.
        const size_t first = text.find_first_not_of(" \t");
        const std::string trimmed =
            first == std::string::npos
                ? std::string()
                : text.substr(first, text.find_last_not_of(" \t") - first + 1);
        const bool searchLine = ClassifyTyped(trimmed, TSearchSettings{}) != TTypedKind::Address;
        return BuildSuggestions(text, w->cbURL->TypedAddresses(), cache->Links, visited,
                                kMaxSuggestions, searchLine);
    };
    window.cbURL->OnRemoveSuggestion = [w](const TSuggestion& line) {
        if (line.Kind == TSuggestion::Visited && w->History()) w->History()->DeleteURL(line.URL);
    };
}

} // namespace ovx
