#pragma once
// A private desktop tree for one test: its own XDG data and config folders (so xdg-settings
// and xdg-mime read and write there, never the real desktop) and its own registry store.
#include "common/TempDir.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace ovx::test {

class TPrivateDesktop {
public:
    TPrivateDesktop() {
        Save("XDG_DATA_HOME", FDir / "data");
        Save("XDG_CONFIG_HOME", FDir / "config");
        Save("XDG_DATA_DIRS", FDir / "system");
        Save("HOME", FDir.Path());
        // A generic desktop: xdg-settings uses the freedesktop default-application files.
        Unset("XDG_CURRENT_DESKTOP");
        Unset("DESKTOP_SESSION");
        Unset("BROWSER");
        Unset("KDE_FULL_SESSION");
        Unset("GNOME_DESKTOP_SESSION_ID");
    }
    ~TPrivateDesktop() {
        for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
            if (it->second.Had)
                setenv(it->first.c_str(), it->second.Value.c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    const TTempDir& Dir() const { return FDir; }
    std::string Applications() const { return FDir / "data/applications/"; }
    std::string SystemApplications() const { return FDir / "system/applications/"; }

private:
    struct TOld {
        bool Had = false;
        std::string Value;
    };
    void Remember(const char* name) {
        const char* old = std::getenv(name);
        FSaved.emplace_back(name, TOld{old != nullptr, old ? old : ""});
    }
    void Save(const char* name, const std::string& value) {
        Remember(name);
        setenv(name, value.c_str(), 1);
    }
    void Unset(const char* name) {
        Remember(name);
        unsetenv(name);
    }
    TTempDir FDir;
    std::vector<std::pair<std::string, TOld>> FSaved;
};

} // namespace ovx::test
