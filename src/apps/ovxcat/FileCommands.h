#pragma once
// ovxcat's file-transfer commands: "offer" sends a file through the file conversation, and
// "listen --trust/--recv-dir" receives offered files.
#include "apps/ovxcat/OvxCat.h"

#include <string>
#include <vector>

namespace ovx::cat {

const char* FileUsageText();
// "offer ..." (args[0] is "offer"). Exit 0 when the file was delivered, 1 on no answer or a
// time-out, 2 on bad usage or an unreadable file, 3 when the receiver refused or broke off.
int RunOfferCommand(const std::vector<std::string>& args);
// listen with --trust and/or --recv-dir.
int RunFileListen(const TOptions& o);

} // namespace ovx::cat
