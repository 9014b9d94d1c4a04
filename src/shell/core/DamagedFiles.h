#pragma once
// The program's own files that it cannot read are never deleted: they are renamed beside
// themselves with the date, so the user (or support) still has them, and the program starts
// the file afresh.
#include <string>

namespace ovx {

// "History.db" -> "History.db.damaged-20270103-235012" (a number is added when that name is
// taken). Returns the new name, empty when the file could not be renamed.
std::string SetAsideDamagedFile(const std::string& path);

// A name SetAsideDamagedFile gave: such files are kept, not shown as the user's own.
bool IsSetAsideName(const std::string& name);

// The reason a write failed, as the user reads it: "disk full" for a full disk (in the
// interface language), the system's text otherwise.
std::string WriteFailureReason(int error);

} // namespace ovx
