#pragma once
// Scripts that put an answer file into the page that asked for it. The answer is outside
// input: it enters the page only through DOMPurify, and as plain text where the page has no
// sanitiser.
#include <string>

namespace ovx {

// Runs the sanitiser's script in a page that has none yet.
std::string SanitizerScript(const std::string& source);
// Replaces the page body with the answer's HTML.
std::string ShowAnswerScript(const std::string& html);
// Replaces the page body with a message saying why no answer can be shown.
std::string ShowAnswerErrorScript(const std::string& message);

} // namespace ovx
