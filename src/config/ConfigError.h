#pragma once
#include <stdexcept>

namespace ovx {

// A configuration value that window creation cannot accept (a text flag that is no Boolean,
// an unreadable "Config.XML"). Window creation stops at that point; the window still opens.
class TConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace ovx
