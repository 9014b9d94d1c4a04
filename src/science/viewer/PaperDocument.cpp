/*
 * Unpacks a paper container, separates its text from its attachments, and writes the result as a
 * script for the viewer page. LoadPaperDocument fills a TPaperDocument, the find functions return
 * pointers into its attachment list, and PaperViewScript turns it into JSON. An attachment record
 * holds only facts about the entry; the bytes stay in Container and are fetched by Index when
 * needed.
 */
#include "science/viewer/PaperDocument.h"

#include "containers/ContainerError.h"
#include "containers/Un_PackedForm.h"
#include "containers/Un_PaperText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <nlohmann/json.hpp>

namespace ovx {
namespace {

// "Photo.JPG" gives "jpg" and "a.tar.gz" gives "gz". A name without a dot, or ending in one, gives
// an empty string, which matches no row of kKnown. The cast to unsigned char is needed because
// tolower is undefined for negative values, which UTF-8 bytes can be as plain char.
std::string LowerExtension(std::string_view name) {
    const size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

struct TKnownType {
    std::string_view Ext;
    std::string_view Type;
    TAttachmentKind Kind;
};
// Extensions must be lower case here, since Known compares them with a lowered one. Keep the 12 in
// step with the rows: a larger number would add rows with an empty Ext, and those would match
// names without an extension.
constexpr std::array<TKnownType, 12> kKnown{{
    {"mp3", "audio/mpeg", TAttachmentKind::Audio},
    {"wav", "audio/wav", TAttachmentKind::Audio},
    {"ogg", "audio/ogg", TAttachmentKind::Audio},
    {"m4a", "audio/mp4", TAttachmentKind::Audio},
    {"aac", "audio/aac", TAttachmentKind::Audio},
    {"flac", "audio/flac", TAttachmentKind::Audio},
    {"png", "image/png", TAttachmentKind::Picture},
    {"jpg", "image/jpeg", TAttachmentKind::Picture},
    {"jpeg", "image/jpeg", TAttachmentKind::Picture},
    {"gif", "image/gif", TAttachmentKind::Picture},
    {"bmp", "image/bmp", TAttachmentKind::Picture},
    {"webp", "image/webp", TAttachmentKind::Picture},
}};

const TKnownType* Known(std::string_view name) {
    const std::string ext = LowerExtension(name);
    for (const TKnownType& k : kKnown)
        if (k.Ext == ext) return &k;
    return nullptr;
}

// Body.txt and the rule file are the paper itself; every other entry is an attachment.
bool IsPaperPart(const TDoc2Files& c, const std::string& name) {
    auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
               });
    };
    return same(name, "Body.txt") || same(name, "Rule.txt") ||
           (!c.FileHead().ReadFile.empty() && same(name, c.FileHead().ReadFile));
}

// Only whether a password is set goes to the page, not the password itself. The folder is cut off
// at the last '/': "/papers/unit1.dat" becomes "unit1.dat", and a name without '/' is kept whole.
nlohmann::json Facts(const TDoc2Files& c, const std::string& fileName) {
    const auto& h = c.FileHead();
    const size_t slash = fileName.find_last_of('/');
    return {{"file", slash == std::string::npos ? fileName : fileName.substr(slash + 1)},
            {"owner", h.OwnerID},
            {"version", h.Version},
            {"readOnly", h.ReadOnly},
            {"password", !h.Password.empty()}};
}

// Bytes that are not valid UTF-8 become the replacement character; with the library's default
// handler dump would throw on them. The indent of -1 keeps the JSON on one line.
std::string AsScript(const nlohmann::json& paper) {
    // ensure_ascii keeps the text pure ASCII, so no byte of it can end the script early.
    return "window.OvxPaper = " +
           paper.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ";\n";
}

} // namespace

TAttachmentKind AttachmentKindOf(std::string_view name) {
    const TKnownType* k = Known(name);
    return k ? k->Kind : TAttachmentKind::Other;
}

std::string AttachmentContentType(std::string_view name) {
    const TKnownType* k = Known(name);
    return k ? std::string(k->Type) : std::string("application/octet-stream");
}

std::unique_ptr<TPaperDocument> LoadPaperDocument(const std::string& fileName) {
    auto doc = std::make_unique<TPaperDocument>();
    doc->Container.LoadFromContent(UnpackFile(fileName, 0, {}, kMaxViewedPaperBytes));
    const TDoc2Files& c = doc->Container;
    const int body = c.GetFileNo("Body.txt");
    if (body < 0) throw EContainerError("the paper has no text (Body.txt)");
    std::string bytes;
    c.SaveToStream(body, bytes);
    doc->Text = DecodeTextJoined(bytes, kViewTextLimits);
    for (int i = 0; i < c.GetFileCount(); ++i) {
        const std::string name = c.GetFileName(i);
        // Index is the entry number in the container, not the place in Attachments. For the
        // entries Body.txt, a.png, Rule.txt, b.mp3 the two attachments get the numbers 1 and 3.
        if (name.empty() || IsPaperPart(c, name)) continue;
        doc->Attachments.push_back(
            {name, i, c.GetSize(i), AttachmentKindOf(name), AttachmentContentType(name)});
    }
    return doc;
}

// The pointer leads into doc.Attachments, so it holds only while doc lives and that list is
// unchanged.
const TPaperAttachment* FindAttachment(const TPaperDocument& doc, std::string_view name) {
    for (const TPaperAttachment& a : doc.Attachments)
        if (a.Name == name) return &a;
    return nullptr;
}

const TPaperAttachment* FindAttachmentIgnoringCase(const TPaperDocument& doc,
                                                   std::string_view name) {
    // The exact match goes first so that "A.png" and "a.png" in one paper can each be reached;
    // otherwise the first in container order wins.
    if (const TPaperAttachment* exact = FindAttachment(doc, name)) return exact;
    // Only A to Z are folded, 'A' (65) to 'a' (97). Bytes of other UTF-8 letters must match
    // exactly, whatever the locale.
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    for (const TPaperAttachment& a : doc.Attachments)
        if (std::equal(a.Name.begin(), a.Name.end(), name.begin(), name.end(),
                       [&](char x, char y) { return lower(x) == lower(y); }))
            return &a;
    return nullptr;
}

std::string PaperViewScript(const TPaperDocument& doc, const std::string& fileName, bool locked,
                            bool wrongPassword) {
    nlohmann::json paper = Facts(doc.Container, fileName);
    paper["locked"] = locked;
    paper["wrongPassword"] = wrongPassword;
    // A locked paper has neither a "text" nor an "attachments" key, so the page must look at
    // "locked" before it reads them.
    if (!locked) {
        paper["text"] = doc.Text;
        nlohmann::json list = nlohmann::json::array();
        for (const TPaperAttachment& a : doc.Attachments) {
            const char* kind = a.Kind == TAttachmentKind::Audio     ? "audio"
                               : a.Kind == TAttachmentKind::Picture ? "picture"
                                                                    : "other";
            list.push_back({{"name", a.Name}, {"size", a.Size}, {"kind", kind}});
        }
        paper["attachments"] = list;
    }
    return AsScript(paper);
}

std::string PaperErrorScript(const std::string& fileName, const std::string& message) {
    const size_t slash = fileName.find_last_of('/');
    // Pairs that each begin with a string make the JSON library build an object here, not an
    // array. It has "error" and none of the other header facts.
    return AsScript({{"file", slash == std::string::npos ? fileName : fileName.substr(slash + 1)},
                     {"error", message}});
}

} // namespace ovx
