#pragma once
// The account side of the stand-in server: answers a login (213) with success (214) when the
// password hash is the one given, else with a refusal (215), and can serve a local page that
// records the browser's web sign-in request.
#include "AccountAnswers.h"
#include "SignInPage.h"
#include "TestServer.h"

#include <memory>

namespace ovx {

class TAccountTestService final : public TTestService {
public:
    std::vector<TOptionHelp> Options() const override;
    bool Configure(const TServerOptions& options, std::string& error) override;
    void Attach(TTestServer& server) override;

private:
    void OnLogin(const TIpKey& From, const uint8_t* Data, size_t Size);

    TTestServer* FServer = nullptr;
    TAccountAnswerOptions FOptions;
    std::unique_ptr<TAccountAnswers> FAnswers;
    std::unique_ptr<TSignInPage> FSignInPage;
    std::string FSignInLog;
    int FSignInPort = -1; // -1: no page
};

} // namespace ovx
