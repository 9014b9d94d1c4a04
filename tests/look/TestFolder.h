#pragma once
// A temporary folder removed with everything in it at the end of a test.
#include <filesystem>
#include <fstream>
#include <string>

namespace ovx::test {

class TTempFolder {
public:
    TTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ovxlook-XXXXXX").string();
        FPath = mkdtemp(pattern.data());
    }
    ~TTempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    // With a trailing '/', as the program folder.
    std::string Dir() const { return FPath.string() + "/"; }
    std::string Write(const std::string& relative, const std::string& text) const {
        const auto path = FPath / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

private:
    std::filesystem::path FPath;
};

} // namespace ovx::test
