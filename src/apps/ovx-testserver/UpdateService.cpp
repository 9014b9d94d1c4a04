/*
 * Plays the update server: it answers version queries and offers files from one folder. Configure
 * reads the options and Attach registers a handler for each of the two requests. A request for the
 * description file gets the version reply first and then, unless the update flag is 0, the file
 * itself; other names are offered directly after a check. With a signing key, the description is
 * copied to a temporary folder, signed there and offered from there.
 */
#include "UpdateService.h"

#include "account/AccountMessages.h"
#include "platform/CodePage.h"
#include "platform/ProfileFile.h"
#include "updater/UpdateMessages.h"
#include "updater/UpdatePaths.h"
#include "updater/UpdateSignature.h"

#include <cstdlib>
#include <filesystem>

namespace ovx {
namespace fs = std::filesystem;

TUpdateService::~TUpdateService() {
    // The error_code form keeps a failed removal from throwing out of the destructor. FWorkDir is
    // empty unless a signed copy was prepared.
    std::error_code ec;
    if (!FWorkDir.empty()) fs::remove_all(FWorkDir, ec);
}

std::vector<TOptionHelp> TUpdateService::Options() const {
    return {
        {"--files DIR", "folder with Upkeeper.ini and every file it lists (served by name)"},
        {"--version N", "newest version in the 211 reply (default: Version of Upkeeper.ini)"},
        {"--update-flag F", "update flag of the 211 reply (default 1; 0 = no update)"},
        {"--text T", "message text of the 211 reply"},
        {"--sign-key FILE", "Ed25519 private key (64 hex digits or PEM): sign Upkeeper.ini"},
    };
}

// The order of the options counts: --files takes the version from the description, and --version,
// read later, overrides it. With Version 7 in the file and --version 9, the reply carries 9.
bool TUpdateService::Configure(const TServerOptions& options, std::string& error) {
    auto get = [&](const char* name) { return FindOption(options, name); };
    if (const std::string* dir = get("--files")) {
        FFilesDir = *dir;
        std::error_code ec;
        if (!fs::is_directory(FFilesDir, ec)) {
            error = "--files: no such folder: " + FFilesDir;
            return false;
        }
        const TProfileFile description(FFilesDir + "/" + UpdateInfoFileName);
        // A description without a version counts as version 1.
        FVersion = uint32_t(description.ReadInteger("Config", "Version", 1));
    }
    if (const std::string* v = get("--version")) {
        auto n = ParseOptionNumber(*v, 0xFFFFFFFFu);
        if (!n) {
            error = "--version: not a number: " + *v;
            return false;
        }
        FVersion = *n;
    }
    if (const std::string* v = get("--update-flag")) {
        // The flag is stored in one byte, so 256 is refused here rather than cut to 0, which would
        // mean "no update".
        auto n = ParseOptionNumber(*v, 255);
        if (!n) {
            error = "--update-flag: not a byte: " + *v;
            return false;
        }
        FUpdateFlag = uint8_t(*n);
    }
    if (const std::string* v = get("--text")) FText = *v;
    if (const std::string* v = get("--sign-key")) {
        auto key = ReadPrivateKeyFile(*v);
        if (!key) {
            error = "--sign-key: no Ed25519 private key in " + *v;
            return false;
        }
        // A key that stays empty is what later tells DescriptionToServe to skip signing.
        FSignKey = *key;
    }
    return true;
}

void TUpdateService::Attach(TTestServer& server) {
    // Both handlers reply through this pointer and capture the service itself, so server and
    // service must both outlive the dispatching.
    FServer = &server;
    server.AddHandler(CMD_VERSIONQUERY, [this](const TIpKey& From, const uint8_t* Data,
                                               size_t Size) { OnVersionQuery(From, Data, Size); });
    server.AddHandler(kFileRequestCmd, [this](const TIpKey& From, const uint8_t* Data,
                                              size_t Size) { OnFileRequest(From, Data, Size); });
}

void TUpdateService::SendReply(const TIpKey& From) {
    FServer->SendSafePack(From, BuildVersionReply({FVersion, FText, FUpdateFlag}));
    FServer->Print("  reply 211 version=" + std::to_string(FVersion) +
                   " flag=" + std::to_string(FUpdateFlag));
}

void TUpdateService::OnVersionQuery(const TIpKey& From, const uint8_t* Data, size_t Size) {
    // The fixed offsets 8 and 12 below are read without further checks and rely on this exact
    // size.
    if (Size != VersionQuerySize) {
        FServer->Print("ignored 212 of " + std::to_string(Size) + " bytes from " +
                       TTestServer::AddressText(From));
        return;
    }
    FServer->Print("212 version query from " + TTestServer::AddressText(From) +
                   " version=" + std::to_string(GetLe32(Data + 8)) +
                   " product=" + Utf16LeBytesToUtf8(Data + 12, 6));
    SendReply(From);
}

// Gives the path of the description to offer: the original without a key, else a freshly signed
// copy. On failure it returns nothing and puts the reason in error.
std::optional<std::string> TUpdateService::DescriptionToServe(std::string& error) {
    const std::string original = FFilesDir + "/" + UpdateInfoFileName;
    std::error_code ec;
    if (!fs::is_regular_file(original, ec)) {
        error = "no " + original;
        return std::nullopt;
    }
    if (FSignKey.empty()) return original;
    // The folder is made on the first signed request, reused by later ones and removed by the
    // destructor.
    if (FWorkDir.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "ovx-testserver-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs this writable string.
        // The folder it makes is open to its owner alone.
        if (mkdtemp(tmpl.data()) == nullptr) {
            error = "cannot make a private folder";
            return std::nullopt;
        }
        // Stored only after success, so the destructor does not try to remove a folder that was
        // never made.
        FWorkDir = tmpl;
    }
    const std::string copy = FWorkDir + "/" + UpdateInfoFileName;
    // Copying anew for each request picks up edits to the original and starts each signature from
    // the unsigned source.
    fs::copy_file(original, copy, fs::copy_options::overwrite_existing, ec);
    // A failed copy short-circuits the test, so signing runs only on a complete copy. The reason
    // then comes from ec; otherwise SignDescription has the error text to fill.
    if (ec || !SignDescription(copy, FFilesDir, FSignKey, error)) {
        if (ec) error = ec.message();
        return std::nullopt;
    }
    return copy;
}

void TUpdateService::OnFileRequest(const TIpKey& From, const uint8_t* Data, size_t Size) {
    const auto request = ParseFileRequest(Data, Size);
    if (!request) {
        FServer->Print("ignored 206 of " + std::to_string(Size) + " bytes from " +
                       TTestServer::AddressText(From));
        return;
    }
    FServer->Print("206 file request from " + TTestServer::AddressText(From) +
                   " app=" + request->AppName + " file=" + request->FileName +
                   " version=" + std::to_string(request->Version));
    if (FFilesDir.empty()) {
        FServer->Print("  no --files folder: nothing to serve");
        return;
    }
    std::string path;
    std::string error;
    if (SameText(request->FileName, UpdateInfoFileName)) {
        // The version reply goes out before the offer, so the client gets it even when the flag is
        // 0 or the description cannot be served.
        SendReply(From);
        if (FUpdateFlag == 0) return;
        auto description = DescriptionToServe(error);
        if (!description) {
            FServer->Print("  cannot serve the description: " + error);
            return;
        }
        path = *description;
    } else {
        // Only plain names of files inside the served folder.
        const std::string name = request->FileName;
        // A name with a folder part, such as "sub/a.dll", differs from its last component and is
        // refused before any path is built from it.
        if (name != LastPathComponent(name) || !IsSafeRelativeName(name)) {
            FServer->Print("  refused name " + name);
            return;
        }
        path = FFilesDir + "/" + name;
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) {
            FServer->Print("  not found: " + name);
            return;
        }
    }
    // Both branches meet here with a path to an existing file. The printed line shows just the
    // file name, so a signed copy and an original look alike in the output.
    const bool offered = FServer->OfferFile(From, path, TSendFileType::ftUpkeeper);
    FServer->Print(std::string(offered ? "  offered " : "  could not offer ") +
                   fs::path(path).filename().string());
}

} // namespace ovx
