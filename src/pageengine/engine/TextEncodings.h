#pragma once
// Text encodings of pages: the automatic default and the choices a user can force on a page.
#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

namespace ovx {

// Unlabelled pages fall back to this. The engine recognises the legacy encodings (GBK, Big5,
// Shift_JIS, windows-1252) of unlabelled pages by their bytes but never UTF-8 over http, so
// UTF-8 has to be the fallback for teachers' unlabelled UTF-8 files to show right.
inline constexpr char kAutomaticTextEncoding[] = "UTF-8";

struct TEncodingChoice {
    std::string Name; // empty: automatic
    std::string ItemName;
    std::string Caption;
};
// Automatic first, then UTF-8, GBK, GB18030, Big5, Shift_JIS and windows-1252.
const std::vector<TEncodingChoice>& EncodingChoices();

// Script for Qt's application world that shows the current document decoded with the given
// encoding: a page whose server or markup names another charset (or whose bytes the engine
// took for another) is fetched again and written into its document. Does nothing when the
// document already has that encoding.
QString ForceEncodingScript(const std::string& encoding);
// The same with the document's bytes given, for pages that may not read their own address
// (local files on the compatibility engine, which has no file: rights).
QString ForceEncodingScript(const std::string& encoding, const QByteArray& bytes);
// The largest local file the host reads for a forced encoding.
inline constexpr qint64 kMaxForcedEncodingFileBytes = 16ll << 20;

} // namespace ovx
