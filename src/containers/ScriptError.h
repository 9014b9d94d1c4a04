#pragma once
#include <stdexcept>

namespace ovx {

// A damaged encoded script, or an error raised by the host script engine (with the engine's
// own message).
class EScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace ovx
