#pragma once
// Puts the account services on a file-transfer service: logins and queries leave as safe
// packs, stream messages and send time-outs come back to the account service.
#include "account/AccountHost.h"

namespace ovx {

class TAccountService;
class TSuperUDP;

class TSuperUDPAccountLink : public IAccountLink {
public:
    explicit TSuperUDPAccountLink(TSuperUDP& udp) : FUDP(udp) {}
    // Takes over OnProcessStream and OnSendTimeOut; call before the service is activated.
    void Attach(TAccountService& service);
    void SendSafePack(const std::string& ip, uint16_t port,
                      const std::vector<uint8_t>& data) override;

private:
    TSuperUDP& FUDP;
};

} // namespace ovx
