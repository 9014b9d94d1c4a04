#include "shell/wiring/AddressSuggestionWiring.h"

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
        return BuildSuggestions(text, w->cbURL->TypedAddresses(), cache->Links, visited);
    };
    window.cbURL->OnRemoveSuggestion = [w](const TSuggestion& line) {
        if (line.Kind == TSuggestion::Visited && w->History()) w->History()->DeleteURL(line.URL);
    };
}

} // namespace ovx
