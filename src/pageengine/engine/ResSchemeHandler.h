#pragma once
// The "res:" scheme: serves the entries of the editor library "Glyphon.dll" in the program
// folder, and nothing else, so no page can read the user's files through it.
#include <QWebEngineUrlSchemeHandler>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ovx {

class TCopy2Files;

inline constexpr char kEditorLibraryName[] = "Glyphon.dll";

// The entry an address path names: programDir + "Glyphon.dll/" + entry, where the library's
// file name may be written in any letter case. nullopt for any other path, for an empty
// entry, and for entries with empty, "." or ".." segments.
std::optional<std::string> EditorLibraryEntry(std::string_view programDir,
                                              std::string_view urlPath);

// Who loads the library's pages: the program's own editor windows (a navigation no page
// started), the library's pages themselves, and the maker's pages, which embed the inline
// editor; any other page is refused, so it can neither embed the editors nor learn the
// program's folder by guessing addresses.
using TMakerOriginCheck = std::function<bool(const QUrl& origin)>;
bool MayLoadEditorLibrary(const QUrl& initiator, const TMakerOriginCheck& isMakerOrigin);

class TResSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    // programDir with a trailing '/'. isMakerOrigin is asked for each page's origin;
    // it is read at request time, so it may be filled in later.
    explicit TResSchemeHandler(std::string programDir,
                               std::shared_ptr<TMakerOriginCheck> isMakerOrigin = {},
                               QObject* parent = nullptr);
    ~TResSchemeHandler() override;
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    // The library as last read; read again when the file changed.
    const TCopy2Files* Library();

    std::string FProgramDir;
    std::shared_ptr<TMakerOriginCheck> FIsMakerOrigin;
    std::unique_ptr<TCopy2Files> FLibrary;
    std::timespec FLibraryTime{};
    long long FLibrarySize = -1;
};

} // namespace ovx
