#pragma once
// A paper container opened for reading: the header facts, the paper text as the browser wrote
// it, and the attachments, as the paper viewer shows them.
#include "containers/Un_DocFiles.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ovx {

enum class TAttachmentKind { Audio, Picture, Other };

struct TPaperAttachment {
    std::string Name; // entry name, UTF-8
    int Index = -1;   // entry number in the container
    int32_t Size = 0;
    TAttachmentKind Kind = TAttachmentKind::Other;
    std::string ContentType;
};

struct TPaperDocument {
    TDoc2Files Container;
    std::string Text; // Body.txt as lines joined by "\n", UTF-8
    std::vector<TPaperAttachment> Attachments;
};

// The most a paper opened for reading may unpack to, attachments included; its text is held
// to kViewTextLimits.
inline constexpr uint32_t kMaxViewedPaperBytes = 96u * 1024u * 1024u;

// Reads and parses a paper file. Throws EContainerError with a message for the user when the
// file is missing, truncated or damaged, EContainerTooLarge past the limits.
std::unique_ptr<TPaperDocument> LoadPaperDocument(const std::string& fileName);

// Content type of an attachment by its extension, and how the viewer shows it. Types that
// could carry script (HTML, SVG) are served as plain downloads.
TAttachmentKind AttachmentKindOf(std::string_view name);
std::string AttachmentContentType(std::string_view name);

// The attachment an address names (exact entry name), or nullptr.
const TPaperAttachment* FindAttachment(const TPaperDocument& doc, std::string_view name);
// The same, with ASCII letter case ignored when no name matches exactly.
const TPaperAttachment* FindAttachmentIgnoringCase(const TPaperDocument& doc,
                                                   std::string_view name);

// The script that hands a paper to the viewer page: "window.OvxPaper = {...};". While locked
// (a password the user has not given yet) it carries the header facts only. An error message
// replaces the paper when it could not be read.
std::string PaperViewScript(const TPaperDocument& doc, const std::string& fileName, bool locked,
                            bool wrongPassword);
std::string PaperErrorScript(const std::string& fileName, const std::string& message);

} // namespace ovx
