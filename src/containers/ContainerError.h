#pragma once
#include <stdexcept>
#include <string>

namespace ovx {

// Raised for unreadable or damaged containers and refused container operations; the message
// is meant for the user or a trace line as it stands.
class EContainerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Content past what the caller accepts (a size or a count of lines): refused before it is
// unpacked or split, so a small hostile file cannot exhaust memory.
class EContainerTooLarge : public EContainerError {
public:
    using EContainerError::EContainerError;
};

} // namespace ovx
