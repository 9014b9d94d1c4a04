#pragma once
// The update side of the stand-in server: answers the version query (212) and the request for
// the update description (206 "Upkeeper.ini") with a version reply (211), and serves the
// description and every file of one folder through the file conversation (kind 11). With a
// signing key the description goes out with the digests of the served files and a signature.
#include "TestServer.h"

#include <optional>

namespace ovx {

class TUpdateService final : public TTestService {
public:
    ~TUpdateService() override;
    std::vector<TOptionHelp> Options() const override;
    bool Configure(const TServerOptions& options, std::string& error) override;
    void Attach(TTestServer& server) override;

private:
    void OnVersionQuery(const TIpKey& From, const uint8_t* Data, size_t Size);
    void OnFileRequest(const TIpKey& From, const uint8_t* Data, size_t Size);
    void SendReply(const TIpKey& From);
    // The description as it goes out: signed into a private folder when a key is given.
    std::optional<std::string> DescriptionToServe(std::string& error);

    TTestServer* FServer = nullptr;
    std::string FFilesDir;
    uint32_t FVersion = 1;
    uint8_t FUpdateFlag = 1;
    std::string FText = "发现新版本，正在准备升级...";
    std::string FSignKey; // hex private key, empty when unsigned
    std::string FWorkDir; // private folder for signed descriptions
};

} // namespace ovx
