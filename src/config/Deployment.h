#pragma once
// Where the maker's services live. The defaults are this build's own; "Config.ini" section
// `Deployment` may override them (`SiteURL`, `Domains` as a comma-separated list).
#include <string>
#include <vector>

namespace ovx {

class TProfileFile;

struct TDeployment {
    std::string SiteURL = "https://www.orbivex.example";
    std::vector<std::string> Domains = {"orbivex.example", "vorix.example", "ovxedu.example"};
    std::string ServerHost = "service.orbivex.example";

    std::string HomePageURL() const { return SiteURL + "/navigation.htm"; }
    static TDeployment Load(const TProfileFile& configIni);
};

} // namespace ovx
