#pragma once
// The "res:" scheme: serves the entries of the editor library "Glyphon.dll" in the program
// folder, and nothing else, so no page can read the user's files through it.
#include <QWebEngineUrlSchemeHandler>
#include <ctime>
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

class TResSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    // programDir with a trailing '/'.
    explicit TResSchemeHandler(std::string programDir, QObject* parent = nullptr);
    ~TResSchemeHandler() override;
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    // The library as last read; read again when the file changed.
    const TCopy2Files* Library();

    std::string FProgramDir;
    std::unique_ptr<TCopy2Files> FLibrary;
    std::timespec FLibraryTime{};
    long long FLibrarySize = -1;
};

} // namespace ovx
