#pragma once
// Where the maker's services live. The defaults are this build's own; "Config.ini" section
// `Deployment` may override them (`SiteURL`, `Domains` as a comma-separated list).
#include <string>
#include <vector>

namespace ovx {

class TProfileFile;

// One of the maker's sites in the favorites menu.
struct TMakerSite {
    std::string Name;    // menu item name
    std::string Caption; // menu caption
    std::string URL;
    bool Visible = true;
};

struct TDeployment {
    std::string SiteURL = "https://www.orbivex.example";
    std::vector<std::string> Domains = {"orbivex.example", "vorix.example", "ovxedu.example"};
    std::string ServerHost = "service.orbivex.example";

    // The maker's other sites; `Deployment` keys ForumURL, BlogURL, MailURL, LearningURL,
    // AccountURL and CourseURL override them.
    std::string ForumURL = "https://bbs.orbivex.example";
    std::string BlogURL = "https://blog.orbivex.example";
    std::string MailURL = "https://mail.orbivex.example";
    std::string LearningURL = "https://space.orbivex.example";
    std::string AccountURL = "https://www.vorix.example";
    std::string CourseURL = "https://course.orbivex.example";

    std::string HomePageURL() const { return SiteURL + "/navigation.htm"; }
    // The favorites menu's "岚溪链接" items, in order.
    std::vector<TMakerSite> MakerSites() const;
    static TDeployment Load(const TProfileFile& configIni);
};

} // namespace ovx
