/*
 * Lays the values of one profile section over the built-in service addresses and derives the
 * menu's site list from the result. A missing or empty key leaves its default in place, so a
 * partial section is enough.
 */
#include "config/Deployment.h"

#include "config/ProfileSection.h"

#include <sstream>

namespace ovx {

TDeployment TDeployment::Load(const TProfileFile& configIni) {
    const TProfileSection section(configIni, "Deployment");
    TDeployment d;
    std::string site = section.String("SiteURL");
    // Paths such as "/navigation.htm" are appended later, so a trailing slash would be doubled. A
    // value of slashes alone ends up empty and keeps the default.
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    if (!site.empty()) d.SiteURL = site;
    const std::string domains = section.String("Domains");
    if (!domains.empty()) {
        // A given list replaces the default domains instead of extending them; "a, b,,c" yields a,
        // b and c.
        d.Domains.clear();
        std::stringstream list(domains);
        for (std::string domain; std::getline(list, domain, ',');) {
            const size_t b = domain.find_first_not_of(' ');
            const size_t e = domain.find_last_not_of(' ');
            if (b != std::string::npos) d.Domains.push_back(domain.substr(b, e - b + 1));
        }
    }
    // The second member points into d, so assigning through the copied pair still changes d.
    for (auto [key, field] :
         {std::pair{"ForumURL", &d.ForumURL}, std::pair{"BlogURL", &d.BlogURL},
          std::pair{"MailURL", &d.MailURL}, std::pair{"LearningURL", &d.LearningURL},
          std::pair{"AccountURL", &d.AccountURL}, std::pair{"CourseURL", &d.CourseURL}}) {
        std::string url = section.String(key);
        while (!url.empty() && url.back() == '/')
            url.pop_back();
        if (!url.empty()) *field = url;
    }
    const std::string host = section.String("ServerHost");
    if (!host.empty()) d.ServerHost = host;
    return d;
}

std::vector<TMakerSite> TDeployment::MakerSites() const {
    return {
        {"miZephyro", "岚溪网", SiteURL},
        {"miBBS", "大学数学课程论坛", ForumURL + "/personindex.aspx"},
        {"miBlog", "岚溪博客", BlogURL + "/web/"},
        {"miMail", "岚溪邮箱", MailURL},
        {"miXXKJ", "学习空间", LearningURL},
        {"miVorix", "Vorix", AccountURL},
        {"miJPKC", "精品课程", CourseURL, false},
    };
}

} // namespace ovx
