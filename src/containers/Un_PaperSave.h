#pragma once
// Saving exam papers (".sep") and paper downloads (".spd") with their attachments, and the
// rules that keep names handed over by web pages inside the folders they are meant for.
#include "containers/Un_PaperText.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ovx {

inline constexpr std::string_view kExamPaperExt = ".sep";
inline constexpr std::string_view kPaperDownloadExt = ".spd";

// An attachment list that is not valid JSON, or an element that lacks a member or whose name
// parts reduce to nothing.
class EAttachmentListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TAttachment {
    std::string ID;   // reduced to a plain name part
    std::string Type; // extension without dot, reduced likewise
    std::string URL;
    // Both the local file name (in the attachment folder) and the entry name in the paper.
    std::string FileName() const { return ID + "." + Type; }
};

// A name part as a page may give it, reduced to something that names a file in one folder:
// the text after the last '/' or '\', without control characters and leading dots or blanks.
// Empty when nothing is left.
std::string PlainNamePart(std::string_view text);
// True when text already is a plain file name (PlainNamePart leaves it unchanged, not empty).
bool IsPlainFileName(std::string_view text);

// Parses the JSON array of {"ID", "Type", "URL"} objects ("ID" may be a number). Throws
// EAttachmentListError.
std::vector<TAttachment> ParseAttachmentList(std::string_view json);

// Appends ext (".sep"/".spd") unless the name already ends in it in any letter case.
std::string WithPaperExtension(const std::string& fileName, std::string_view ext);

// Builds the paper in memory and writes it atomically to fileName (with the extension rule):
// "Body.txt" and "Rule.txt" in group 0, then every attachment whose file exists in
// attachmentDir in group 1. Returns the name written. Throws EContainerError.
std::string SavePaper(const std::string& fileName, std::string_view ext, const TPaperText& text,
                      uint32_t accountNumber, const std::vector<TAttachment>& attachments,
                      const std::string& attachmentDir);

} // namespace ovx
