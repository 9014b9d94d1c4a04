#pragma once
// A folder on a tmpfs of its own with little room, for what a full disk does. Mounting needs
// root (or the right capability); without it Mounted() is false and the test skips.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/mount.h>

namespace ovx::test {

class TSmallDisk {
public:
    TSmallDisk(const std::string& folder, const std::string& size) : FFolder(folder) {
        std::filesystem::create_directories(folder);
        FMounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~TSmallDisk() {
        if (FMounted) ::umount2(FFolder.c_str(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;
    bool Mounted() const { return FMounted; }

private:
    std::string FFolder;
    bool FMounted = false;
};

} // namespace ovx::test
