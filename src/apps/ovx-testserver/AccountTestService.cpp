/*
 * Connects the login answers and the sign-in page to the test server. Configure turns the options
 * into fields and builds the answerer; Attach then registers the login handler and starts the page
 * when a port was given. From there each login message runs OnLogin, which prints the record and
 * sends the message TAccountAnswers built.
 */
#include "AccountTestService.h"

#include "account/AccountMessages.h"

#include <fstream>

namespace ovx {
std::vector<TOptionHelp> TAccountTestService::Options() const {
    return {
        {"--account-number N", "account number a successful login gets in 214 (default 10001)"},
        {"--password-hash H", "the password hash that logs in; any other gets 215"},
        {"--refuse-reason R", "reason code of the 215 refusal (default 0)"},
        {"--signin-port P", "serve the web sign-in page on 127.0.0.1:P (0: a free port)"},
        {"--signin-log FILE", "file that gets the request target of every sign-in request"},
    };
}

// Stops at the first unusable option with the reason in error; options read before it stay stored.
bool TAccountTestService::Configure(const TServerOptions& options, std::string& error) {
    auto get = [&](const char* name) { return FindOption(options, name); };
    if (const std::string* v = get("--account-number")) {
        const auto n = ParseOptionNumber(*v, 0xFFFFFFFFu);
        if (!n) {
            error = "--account-number: not a number: " + *v;
            return false;
        }
        FOptions.AccountNumber = *n;
    }
    if (const std::string* v = get("--password-hash")) FOptions.PasswordHash = *v;
    if (const std::string* v = get("--refuse-reason")) {
        const auto n = ParseOptionNumber(*v, 0xFFFF);
        if (!n) {
            error = "--refuse-reason: not a 16-bit number: " + *v;
            return false;
        }
        // The limit of 0xFFFF above means this cast cannot lose bits.
        FOptions.RefuseReason = uint16_t(*n);
    }
    if (const std::string* v = get("--signin-port")) {
        const auto n = ParseOptionNumber(*v, 0xFFFF);
        if (!n) {
            error = "--signin-port: not a port: " + *v;
            return false;
        }
        // Port 0 is a valid choice that asks for a free port, so "no page" needs the separate
        // value -1 and the field is an int.
        FSignInPort = int(*n);
    }
    // The writability check further down opens the file for appending, which creates a missing log
    // but keeps the lines of an existing one.
    if (const std::string* v = get("--signin-log")) FSignInLog = *v;
    if (FSignInPort >= 0 && FSignInLog.empty()) {
        error = "--signin-port needs --signin-log FILE";
        return false;
    }
    // A log that cannot be written would leave a waiting test with nothing to read.
    if (!FSignInLog.empty() && !std::ofstream(FSignInLog, std::ios::app)) {
        error = "--signin-log: cannot write \"" + FSignInLog + "\"";
        return false;
    }
    // Built last because the answerer keeps its own copy of the options; later changes to FOptions
    // would not reach it.
    FAnswers = std::make_unique<TAccountAnswers>(FOptions);
    return true;
}

void TAccountTestService::Attach(TTestServer& server) {
    FServer = &server;
    // Covers an Attach without Configure: the default options have an empty hash, so each login is
    // refused.
    if (!FAnswers) FAnswers = std::make_unique<TAccountAnswers>(FOptions);
    // The handler holds this pointer, so the service must live as long as the server can dispatch
    // messages.
    server.AddHandler(CMD_LOGIN, [this](const TIpKey& From, const uint8_t* Data, size_t Size) {
        OnLogin(From, Data, Size);
    });
    if (FSignInPort >= 0) {
        FSignInPage = std::make_unique<TSignInPage>(uint16_t(FSignInPort), FSignInLog);
        // A port that cannot be opened is reported but not fatal; logins are still answered.
        if (FSignInPage->Port() == 0)
            server.Print("sign-in page: cannot listen on port " + std::to_string(FSignInPort));
        else
            server.Print("sign-in page on 127.0.0.1:" + std::to_string(FSignInPage->Port()));
    }
}

void TAccountTestService::OnLogin(const TIpKey& From, const uint8_t* Data, size_t Size) {
    const auto login = ParseLoginRecord(Data, Size);
    if (!login) {
        FServer->Print("ignored 213 of " + std::to_string(Size) + " bytes from " +
                       TTestServer::AddressText(From));
        return;
    }
    const auto answer = FAnswers->Answer(Data, Size);
    // The first byte of an answer is its command, which tells success from refusal. An empty
    // answer is ruled out before it is read.
    const bool ok = answer && (*answer)[0] == CMD_LOGINOK;
    FServer->Print("213 login from " + TTestServer::AddressText(From) +
                   " number=" + std::to_string(login->AccountNumber) +
                   " hash=" + login->PasswordHash + " machine=" + login->MachineId);
    if (!answer) return;
    // The string is just a byte container here; building it from a range keeps zero bytes inside
    // the message.
    FServer->SendSafePack(From, std::string(answer->begin(), answer->end()));
    FServer->Print(ok ? "  reply 214 number=" + std::to_string(FOptions.AccountNumber)
                      : "  reply 215 reason=" + std::to_string(FOptions.RefuseReason));
}

} // namespace ovx
