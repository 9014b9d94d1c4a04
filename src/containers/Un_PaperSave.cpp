/*
 * Turns names and attachment lists handed over by pages into plain names, and packs a paper's
 * text, account number and attachments into one container. ParseAttachmentList passes each ID and
 * Type through PlainNamePart. SavePaper builds paths from the results without reducing them again,
 * so its attachments must already hold plain names.
 */
#include "containers/Un_PaperSave.h"

#include "containers/Un_DocFiles.h"
#include "platform/CodePage.h"

#include <nlohmann/json.hpp>

namespace ovx {

std::string PlainNamePart(std::string_view text) {
    const size_t slash = text.find_last_of("/\\");
    if (slash != std::string_view::npos) text.remove_prefix(slash + 1);
    std::string out;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
    // Trimming follows the control character filter, so such a character cannot stand in front of
    // leading dots and keep them. For "x/..b " the steps give "..b ", "b " and "b"; ".." alone
    // gives an empty name.
    const size_t start = out.find_first_not_of(". ");
    if (start == std::string::npos) return {};
    out.erase(0, start);
    const size_t end = out.find_last_not_of(' ');
    out.erase(end + 1);
    return out;
}

bool IsPlainFileName(std::string_view text) {
    return !text.empty() && PlainNamePart(text) == text;
}

std::vector<TAttachment> ParseAttachmentList(std::string_view json) {
    nlohmann::json list;
    try {
        list = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception& e) {
        throw EAttachmentListError(e.what());
    }
    if (!list.is_array()) throw EAttachmentListError("the attachment list is not an array");
    std::vector<TAttachment> out;
    for (const auto& item : list) {
        if (!item.is_object() || !item.contains("ID") || !item.contains("Type") ||
            !item.contains("URL"))
            throw EAttachmentListError("an attachment lacks ID, Type or URL");
        // The contains checks must come first: operator[] on a const JSON object requires the key
        // to exist.
        const auto& id = item["ID"];
        const auto& type = item["Type"];
        const auto& url = item["URL"];
        if (!(id.is_string() || id.is_number_integer()) || !type.is_string() || !url.is_string())
            throw EAttachmentListError("an attachment member has the wrong kind");
        TAttachment a;
        // An integer ID is taken as its decimal text, so ID 17 with Type ".jpg" gives the file
        // name "17.jpg".
        a.ID = PlainNamePart(id.is_string() ? id.get<std::string>() : id.dump());
        a.Type = PlainNamePart(type.get<std::string>());
        a.URL = url.get<std::string>();
        if (a.ID.empty() || a.Type.empty())
            throw EAttachmentListError("an attachment name reduces to nothing");
        out.push_back(std::move(a));
    }
    return out;
}

std::string WithPaperExtension(const std::string& fileName, std::string_view ext) {
    // The size test keeps the subtraction from wrapping when the name is shorter than ext.
    // "Mock.SEP" stays as it is, while "Mock.txt" becomes "Mock.txt.sep".
    if (fileName.size() >= ext.size() &&
        SameTextAscii(std::string_view(fileName).substr(fileName.size() - ext.size()), ext))
        return fileName;
    return fileName + std::string(ext);
}

std::string SavePaper(const std::string& fileName, std::string_view ext, const TPaperText& text,
                      uint32_t accountNumber, const std::vector<TAttachment>& attachments,
                      const std::string& attachmentDir) {
    // Built in memory: files named Body.txt or Rule.txt in any folder stay untouched.
    TDoc2Files paper;
    paper.CopyFromStream("Body.txt", "", EncodeTextLines(text), 0);
    const TPaperText rule{{std::to_string(accountNumber)}, TTextEncoding::Ansi};
    paper.CopyFromStream("Rule.txt", "", EncodeTextLines(rule), 0);
    // The folder and the name are joined as they stand, so attachmentDir must end in a path
    // separator.
    for (const TAttachment& a : attachments)
        paper.CopyFromFile(attachmentDir + a.FileName(), a.FileName(), "", 1);
    const std::string target = WithPaperExtension(fileName, ext);
    paper.WriteToFile(target, 1, accountNumber, 1, false, "", "Rule.txt");
    return target;
}

} // namespace ovx
