#pragma once
#include "common/TempDir.h"

#include <string>

namespace ovx::test {

// A temporary program folder.
class TTempFolder : public TTempDir {
public:
    // With a trailing '/', as the program folder.
    std::string Dir() const { return Path() + "/"; }
};

} // namespace ovx::test
