/*
 * Gives tests a throwaway folder and access to files as raw bytes. A test gets a path from the
 * folder object, reads or writes the whole file as a string, and can read or patch a 32-bit
 * little-endian field in that string before writing it back.
 */
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace ovx::test {

// A fresh folder under /tmp, removed with everything in it at the end of the test.
class TTempDir {
public:
    TTempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ovxsci.XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer, and tmpl holds the
        // real name afterwards.
        if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        FPath = tmpl;
    }
    ~TTempDir() {
        // The error_code form does not report failure by throwing, which in a destructor would end
        // the program.
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    const std::filesystem::path& Path() const { return FPath; }
    std::string File(const std::string& name) const { return (FPath / name).string(); }

private:
    std::filesystem::path FPath;
};

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Lowest byte first: 78 56 34 12 gives 0x12345678. The cast to uint8_t stops a negative char from
// filling the upper bits. All four bytes from at on must lie inside the string.
inline uint32_t U32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return v;
}

// Overwrites four existing bytes and does not lengthen the string.
inline void PutU32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(uint8_t(v >> (8 * i)));
}

} // namespace ovx::test
