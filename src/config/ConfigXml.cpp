/*
 * Loads and saves the look settings, each as an element whose text sits in a Value attribute, and
 * converts colours between 32-bit values and text. Load and Save both make sure that a working
 * copy exists and then parse it afresh, so no document is kept between calls. Load throws on a
 * document it cannot parse, while Save starts a new one. Both colour directions use the same
 * table, so a colour saved by name loads as the same value.
 */
#include "config/ConfigXml.h"

#include "config/ConfigError.h"
#include "config/TextRules.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"

#include <array>
#include <filesystem>
#include <fmt/printf.h>
#include <pugixml.hpp>
#include <sstream>

namespace ovx {
namespace {

// Both converters scan the rows from the top, so if a value or name were listed twice, the first
// row would win.
struct TColorName {
    int32_t value;
    const char* name;
};

// The top byte FF marks a system colour: Sys(15) is 0xFF00000F, negative as int32_t, so it cannot
// equal a plain 00BBGGRR value.
constexpr int32_t Sys(int index) {
    return int32_t(0xFF000000u | uint32_t(index));
}

// The platform's colour table: standard colours, then system colours.
constexpr std::array<TColorName, 52> kColors = {{
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {Sys(10), "clActiveBorder"},
    {Sys(2), "clActiveCaption"},
    {Sys(12), "clAppWorkSpace"},
    {Sys(1), "clBackground"},
    {Sys(15), "clBtnFace"},
    {Sys(20), "clBtnHighlight"},
    {Sys(16), "clBtnShadow"},
    {Sys(18), "clBtnText"},
    {Sys(9), "clCaptionText"},
    {0x20000000, "clDefault"},
    {Sys(27), "clGradientActiveCaption"},
    {Sys(28), "clGradientInactiveCaption"},
    {Sys(17), "clGrayText"},
    {Sys(13), "clHighlight"},
    {Sys(14), "clHighlightText"},
    {Sys(26), "clHotLight"},
    {Sys(11), "clInactiveBorder"},
    {Sys(3), "clInactiveCaption"},
    {Sys(19), "clInactiveCaptionText"},
    {Sys(24), "clInfoBk"},
    {Sys(23), "clInfoText"},
    {Sys(4), "clMenu"},
    {Sys(30), "clMenuBar"},
    {Sys(29), "clMenuHighlight"},
    {Sys(7), "clMenuText"},
    {0x1FFFFFFF, "clNone"},
    {Sys(0), "clScrollBar"},
    {Sys(21), "cl3DDkShadow"},
    {Sys(22), "cl3DLight"},
    {Sys(5), "clWindow"},
    {Sys(6), "clWindowFrame"},
    {Sys(8), "clWindowText"},
}};

// Returns the first child of that name or appends a new one, so repeated saves update one element
// instead of adding more.
pugi::xml_node Element(pugi::xml_node root, const char* name) {
    pugi::xml_node node = root.child(name);
    return node ? node : root.append_child(name);
}

} // namespace

std::string ColorToString(int32_t color) {
    for (const TColorName& c : kColors)
        if (c.value == color) return c.name;
    // The cast makes a negative value print as its bit pattern: Sys(25) has no row and gives
    // "$FF000019".
    return fmt::sprintf("$%.8X", uint32_t(color));
}

int32_t StringToColor(std::string_view text) {
    for (const TColorName& c : kColors)
        if (SameTextAscii(c.name, text)) return c.value;
    // The cast keeps the low 32 bits, so 0xFF00000F becomes the negative value listed as
    // clBtnFace.
    if (auto value = ParseIntegerText(text)) return int32_t(*value);
    throw TConfigError("'" + std::string(text) + "' is not a valid colour");
}

TConfigXml::TConfigXml(std::string programDir, std::string documentDir)
    : FProgramDir(IncludeTrailingPathDelimiter(std::move(programDir))),
      FFileName(IncludeTrailingPathDelimiter(std::move(documentDir)) + "Config.XML") {}

void TConfigXml::EnsureWorkingCopy() const {
    std::error_code ec;
    if (std::filesystem::exists(FFileName, ec)) return;
    // skip_existing covers a document that appears after the check above. A failed copy is only
    // noted in ec: Load then throws when it cannot read the document, and Save builds a new one.
    std::filesystem::copy_file(FProgramDir + "Config.XML", FFileName,
                               std::filesystem::copy_options::skip_existing, ec);
}

TLookSettings TConfigXml::Load() const {
    EnsureWorkingCopy();
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(FFileName.c_str());
    if (!parsed || !doc.document_element())
        throw TConfigError("Config.XML: " + std::string(parsed.description()));
    const pugi::xml_node root = doc.document_element();
    TLookSettings look;
    // Gives null for a missing element as well as for one without Value, because pugixml lookups
    // on an empty node return empty handles. The field then keeps its TLookSettings default. An
    // empty Value is not null and is taken as it stands.
    auto value = [&](const char* name) -> const char* {
        const pugi::xml_attribute a = root.child(name).attribute("Value");
        return a ? a.value() : nullptr;
    };
    if (const char* v = value("SkinName")) look.SkinName = v;
    if (const char* v = value("DefaultLanguage")) look.DefaultLanguage = v;
    if (const char* v = value("UIMainColor")) look.UIMainColor = StringToColor(v);
    if (const char* v = value("AlphaBend")) look.AlphaBend = TextToBool(v);
    // Bad text keeps the default of 255 here, whereas a bad colour or flag throws TConfigError and
    // ends Load.
    if (const char* v = value("AlphaBendValue"))
        look.AlphaBendValue = int(ParseIntegerText(v).value_or(look.AlphaBendValue));
    if (const char* v = value("DefaultSkinColor")) look.DefaultSkinColor = TextToBool(v);
    return look;
}

bool TConfigXml::Save(const TLookSettings& look) const {
    EnsureWorkingCopy();
    pugi::xml_document doc;
    if (!doc.load_file(FFileName.c_str()) || !doc.document_element()) {
        // Drops whatever a failed parse left behind, so that the new "Config" element is the only
        // root.
        doc.reset();
        doc.append_child("Config");
    }
    pugi::xml_node root = doc.document_element();
    // Touches only the Value attribute, so other attributes and elements survive a save.
    // DefaultSkinColor is derived from the colour: a UIMainColor of 0 writes "clBlack" and "True",
    // whatever look.DefaultSkinColor holds.
    auto set = [&](const char* name, const std::string& value) {
        pugi::xml_node node = Element(root, name);
        pugi::xml_attribute a = node.attribute("Value");
        (a ? a : node.append_attribute("Value")).set_value(value.c_str());
    };
    set("SkinName", look.SkinName);
    set("UIMainColor", ColorToString(look.UIMainColor));
    set("DefaultTop", std::to_string(look.DefaultTop));
    set("DefaultLeft", std::to_string(look.DefaultLeft));
    set("DefaultLanguage", look.DefaultLanguage);
    set("AlphaBend", BoolToText(look.AlphaBend));
    set("AlphaBendValue", std::to_string(look.AlphaBendValue));
    set("DefaultSkinColor", BoolToText(look.UIMainColor == 0));
    // The document is rendered in memory first, so WriteFileAtomic receives the complete text in
    // one call.
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return WriteFileAtomic(FFileName, out.str());
}

} // namespace ovx
