#include "config/Deployment.h"

#include "config/ProfileSection.h"

#include <sstream>

namespace ovx {

TDeployment TDeployment::Load(const TProfileFile& configIni) {
    const TProfileSection section(configIni, "Deployment");
    TDeployment d;
    std::string site = section.String("SiteURL");
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    if (!site.empty()) d.SiteURL = site;
    const std::string domains = section.String("Domains");
    if (!domains.empty()) {
        d.Domains.clear();
        std::stringstream list(domains);
        for (std::string domain; std::getline(list, domain, ',');) {
            const size_t b = domain.find_first_not_of(' ');
            const size_t e = domain.find_last_not_of(' ');
            if (b != std::string::npos) d.Domains.push_back(domain.substr(b, e - b + 1));
        }
    }
    const std::string host = section.String("ServerHost");
    if (!host.empty()) d.ServerHost = host;
    return d;
}

} // namespace ovx
