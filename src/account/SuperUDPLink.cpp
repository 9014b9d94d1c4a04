/*
 * Translates between the file-transfer service's callbacks and the account service's byte-based
 * calls, in both directions.
 */
#include "account/SuperUDPLink.h"

#include "account/AccountService.h"
#include "filetransfer/Un_SuperUDP.h"

namespace ovx {

void TSuperUDPAccountLink::Attach(TAccountService& service) {
    // The service is captured by reference, so it has to outlive these callbacks.
    FUDP.OnProcessStream = [&service](TSuperUDP*, const TIpKey& from, const void* data, int size) {
        if (size > 0)
            service.OnProcessStream(from, static_cast<const uint8_t*>(data), size_t(size));
    };
    FUDP.OnSendTimeOut = [&service](TSuperUDP*, uint32_t, uint32_t, const std::string& ip,
                                    uint16_t port, TStream* data) {
        if (!data) return;
        // The timed-out pack is copied out of its stream: a negative size counts as 0, and a short
        // read shrinks the buffer, so just the bytes really read are passed on.
        std::vector<uint8_t> bytes(size_t(std::max<int64_t>(0, data->Size())));
        const int64_t n = data->ReadAt(0, bytes.data(), int64_t(bytes.size()));
        bytes.resize(size_t(std::max<int64_t>(0, n)));
        service.DoSendTimeOut(bytes.data(), bytes.size(), ip, port);
    };
}

void TSuperUDPAccountLink::SendSafePack(const std::string& ip, uint16_t port,
                                        const std::vector<uint8_t>& data) {
    FUDP.SendSafePack(ip, port, data.data(), int(data.size()), 0);
}

} // namespace ovx
