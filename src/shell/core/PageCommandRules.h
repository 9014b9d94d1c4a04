#pragma once
// Rules of the page commands that need no window: which engine opens a chosen file, the
// picture file's name and format, and the file name of a page's saved source.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovx {

// Filter of the open-file dialog, and what a chosen file does.
inline constexpr char kOpenFileFilter[] =
    "HTML文件(*.htm;*.html)|*.htm;*.html|图片文件(*.jpg;*.jpeg;*.gif;*.bmp)|*.jpg;*.jpeg;*.gif;"
    "*.bmp|试卷文件(*.sep;*.spd;*.stp)|*.sep;*.spd;*.stp|所有文件(*.*)|*.*";
enum class TOpenFileAction {
    PageOnEngineChoice, // web documents and pictures: the engine the host memory gives
    AnswerPage,         // answer files (".stp") open in the answer page
    PaperViewer,        // paper containers (".sep", ".spd") open in the paper viewer
    AssociatedProgram   // anything else goes to the desktop's handler
};
TOpenFileAction OpenFileActionFor(std::string_view path);

// Filter of the save-as-picture dialog; filter numbers count from 1 as in the dialog.
inline constexpr char kSavePictureFilter[] =
    "JPEG文件(*.jpg;*.jpeg)|*.jpg;*.jpeg|位图文件(*.bmp)|*.bmp|高质量位图文件(*.png)|*.png|"
    "低质量位图文件(*.gif)|*.gif|所有文件(*.*)|*.*";
// Filters 1 to 4 force their extension (replacing any the name has); 5 keeps the name.
std::string PictureFileName(std::string_view chosen, int filterIndex);
// Image format written for a filter: "JPEG", "BMP", "PNG" or "GIF" (filters 1 and below are
// JPEG, anything above 4 is BMP).
const char* PictureFormat(int filterIndex);
// The tallest picture the imaging code can hold; longer pages are cut there.
inline constexpr int kMaxPictureHeight = 32767;
// A page's size asks for the picture's memory: both sides and the area are capped (the
// area at 256 MiB of 32-bit pixels), cutting the height first.
inline constexpr int kMaxPictureWidth = 16384;
inline constexpr int64_t kMaxPicturePixels = 64LL * 1024 * 1024;
struct TPictureSize {
    int Width, Height;
};
TPictureSize PictureSize(int pageWidth, int pageHeight);

// Ten characters of the address from its eighth on, every character a file name cannot hold
// replaced by "_", plus ".txt"; an address shorter than eight characters gives ".txt".
std::string SourceFileName(std::string_view url);

// "a|b|c|d" filter text → Qt's "a (b);;c (d)" form, with ";" inside patterns as blanks; a
// description ending in its own "(*.x;*.y)" drops it, so the patterns show once.
std::string QtFilterText(std::string_view vclFilter);

} // namespace ovx
