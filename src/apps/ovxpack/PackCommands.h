#pragma once
// The commands of ovxpack. Each returns the exit status; failures print one clear line to
// stderr.
#include "PackArgs.h"

namespace ovx {

int CmdList(const TPackArgs& args);
int CmdInfo(const TPackArgs& args);
int CmdExtract(const TPackArgs& args);
int CmdCreate(const TPackArgs& args);
int CmdAdd(const TPackArgs& args);
int CmdDelete(const TPackArgs& args);
int CmdEncode(const TPackArgs& args);
int CmdDecode(const TPackArgs& args);

} // namespace ovx
