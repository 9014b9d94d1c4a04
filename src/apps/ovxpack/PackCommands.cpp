#include "PackCommands.h"

#include "containers/ContainerError.h"
#include "containers/ContainerKind.h"
#include "containers/Un_CopyFiles.h"
#include "containers/Un_DocFiles.h"
#include "containers/Un_PackedForm.h"
#include "containers/Un_ScriptEncoder.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace ovx {
namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

// A container opened from a file, of whichever kind its header shows.
struct TOpened {
    // Kind decides which of Pack and Paper is in use; the other one stays as constructed.
    TContainerKind Kind = TContainerKind::Unknown;
    TCopy2Files Pack;
    TDoc2Files Paper;
    // PackedSize is the size of the file on disk, ContentSize the size after unpacking.
    size_t PackedSize = 0;
    size_t ContentSize = 0;

    // Everything but Paper yields Pack, including an Empty container, for which nothing was
    // loaded. Callers therefore check for Empty before they rely on the entries.
    TContainerCore& Core() {
        return Kind == TContainerKind::Paper ? static_cast<TContainerCore&>(Paper) : Pack;
    }
};

// Throws std::invalid_argument rather than returning Unknown, so a mistyped --kind is reported as
// wrong usage and never reaches Open as a missing fallback.
TContainerKind KindFromName(const std::string& name) {
    if (name == "resource") return TContainerKind::ResourcePack;
    if (name == "paper") return TContainerKind::Paper;
    throw std::invalid_argument("--kind must be \"resource\" or \"paper\", not \"" + name + "\"");
}

// Opens FILE, refusing it after its first bytes when it is no container. An empty container
// carries no header, so its kind must come from fallback.
std::unique_ptr<TOpened> Open(const std::string& file, TContainerKind fallback) {
    const auto refuse = [&] {
        return EContainerError("\"" + file + "\" is neither a resource pack nor a paper container");
    };
    // Throwing from the callback gives up on a file of unknown kind early. Empty content passes
    // this check and is dealt with below.
    std::string content = UnpackFile(file, kDocHeadSize, [&](std::string_view start) {
        if (DetectContainerKind(start) == TContainerKind::Unknown) throw refuse();
    });
    auto opened = std::make_unique<TOpened>();
    std::error_code ec;
    opened->PackedSize = size_t(fs::file_size(file, ec));
    opened->ContentSize = content.size();
    opened->Kind = DetectContainerKind(content);
    // The fallback counts only for an empty container. A kind found in the header wins, so "add
    // --kind resource" on a paper container still treats it as a paper.
    if (opened->Kind == TContainerKind::Empty && fallback != TContainerKind::Unknown)
        opened->Kind = fallback;
    switch (opened->Kind) {
    case TContainerKind::ResourcePack:
    case TContainerKind::Paper:
        // The unpacked content becomes the data area; it is never copied.
        opened->Core().LoadFromContent(std::move(content));
        break;
    // Reached only without a fallback. The caller gets Kind Empty and decides whether that is an
    // error.
    case TContainerKind::Empty:
        break;
    case TContainerKind::Unknown:
        throw refuse();
    }
    return opened;
}

// Only entries change; the paper header's fields are written back as they were read.
void Save(TOpened& opened, const std::string& file) {
    // An Empty container would be written as a resource pack here, so add and delete turn that
    // kind away before they call this.
    if (opened.Kind == TContainerKind::Paper)
        opened.Paper.WriteToFileKeepingHead(file);
    else
        opened.Pack.WriteToFile(file);
}

// Entry names come from the file and may be hostile. A name is written only as a relative path
// inside DIR: plain parts with '/' between them (as create --tree names files), none empty, "."
// or "..", no '\\' or control characters.
std::optional<std::vector<std::string>> SafeEntryParts(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t slash = name.find('/', start);
        // For "a/b.txt" the first round finds the slash at 1, takes "a" and moves start to 2; the
        // second finds no slash, so substr runs to the end and "b.txt" is the last part.
        const std::string part =
            name.substr(start, slash == std::string::npos ? slash : slash - start);
        // The empty test covers an empty name, a leading or trailing slash and a doubled one:
        // "/etc" starts with an empty part and is refused.
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        // The cast matters where char is signed: the bytes of non-ASCII UTF-8 letters would be
        // negative there and count as control characters.
        if (std::any_of(part.begin(), part.end(),
                        [](char c) { return c == '\\' || (unsigned char)c < 0x20; }))
            return std::nullopt;
        parts.push_back(part);
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

// The entry's file below dir, making its folders; none of them, nor the file, may be a link
// (an earlier entry or another program could have left one pointing elsewhere).
std::optional<fs::path> PrepareEntryPath(const fs::path& dir,
                                         const std::vector<std::string>& parts) {
    // For dir "out" and parts "a", "b.txt", out/a is checked and made if missing, then out/a/b.txt
    // is only checked for being a link. The file itself is left for the caller to write. dir is
    // not checked here.
    fs::path at = dir;
    std::error_code ec;
    for (size_t i = 0; i < parts.size(); ++i) {
        at /= parts[i];
        // symlink_status looks at the link itself; plain status would follow it and report on its
        // target.
        const fs::file_status st = fs::symlink_status(at, ec);
        if (fs::is_symlink(st)) return std::nullopt;
        if (i + 1 == parts.size()) break;
        // Folders are made one level at a time, so each level is checked before anything is
        // created below it.
        if (!fs::exists(st) && !fs::create_directory(at, ec)) return std::nullopt;
        // Looked at afresh, because st is out of date once the folder was created. This also
        // refuses a regular file standing where a folder is needed.
        if (!fs::is_directory(fs::symlink_status(at, ec))) return std::nullopt;
    }
    return at;
}

int Fail(const std::string& message) {
    std::cerr << "ovxpack: " << message << "\n";
    return kFailed;
}

int Usage(const std::string& message) {
    std::cerr << "ovxpack: " << message << "\n(see ovxpack --help)\n";
    return kUsage;
}

// Adds the files of every PATH (a folder adds the files directly inside it, sorted by name;
// with tree, every file below it, named by its path inside the folder with '/' between parts).
void AddPaths(TContainerCore& core, const std::vector<std::string>& paths, int32_t group,
              bool tree = false) {
    for (const std::string& path : paths) {
        std::error_code ec;
        // Collected first and added afterwards, so that a folder's files can be sorted before any
        // of them enters the container.
        std::vector<std::pair<fs::path, std::string>> files; // file, entry name
        if (fs::is_directory(path, ec)) {
            auto take = [&](const fs::directory_entry& entry) {
                // In a tree walk, folders are passed over without a message, since the iterator
                // goes on to the files below them. Without tree, a subfolder is reported as
                // skipped. With path "art", the file art/ui/x.png is named "ui/x.png" in a tree
                // walk.
                if (entry.is_regular_file(ec))
                    files.emplace_back(entry.path(),
                                       tree ? entry.path().lexically_relative(path).generic_string()
                                            : entry.path().filename().string());
                else if (!tree || !entry.is_directory(ec))
                    std::cerr << "ovxpack: skipping \"" << entry.path().string()
                              << "\" (not a regular file)\n";
            };
            if (tree)
                for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path, ec))
                    take(entry);
            else
                for (const fs::directory_entry& entry : fs::directory_iterator(path, ec))
                    take(entry);
            if (ec) throw EContainerError("cannot list \"" + path + "\"");
            // Directory iteration has no defined order; sorting makes the entry order depend on
            // the paths alone. Files from different PATH arguments keep the order of the
            // arguments.
            std::sort(files.begin(), files.end());
        } else if (fs::is_regular_file(path, ec)) {
            files.emplace_back(path, fs::path(path).filename().string());
        } else {
            throw EContainerError("no such file or folder: \"" + path + "\"");
        }
        for (const auto& [file, name] : files) {
            // Looked up just before each file is added, so it also catches clashes within this
            // call: two folders that both hold a.txt fail at the second one. The exception leaves
            // create before it has written its output.
            if (core.GetFileNo(name) >= 0)
                throw EContainerError("an entry named \"" + name + "\" is already there");
            core.CopyFromFile(file.string(), name, "", group);
        }
    }
}

} // namespace

int CmdList(const TPackArgs& args) {
    if (args.Positional().size() != 1) return Usage("list needs exactly one FILE");
    auto opened = Open(args.Positional()[0], TContainerKind::Unknown);
    TContainerCore& core = opened->Core();
    // An Empty container had nothing loaded into its core, so the count is set to 0 without asking
    // it.
    const int count = opened->Kind == TContainerKind::Empty ? 0 : core.GetFileCount();
    if (args.Flag("json")) {
        nlohmann::json entries = nlohmann::json::array();
        for (int i = 0; i < count; ++i)
            entries.push_back({{"name", core.GetFileName(i)},
                               {"group", core.GetGroup(i)},
                               {"size", core.GetSize(i)},
                               {"position", core.GetPosition(i)}});
        std::cout << nlohmann::json{{"kind", ContainerKindName(opened->Kind)}, {"entries", entries}}
                         .dump(2)
                  << "\n";
        return 0;
    }
    for (int i = 0; i < count; ++i)
        std::cout << core.GetFileName(i) << "\tgroup " << core.GetGroup(i) << "\tsize "
                  << core.GetSize(i) << "\tposition " << core.GetPosition(i) << "\n";
    return 0;
}

int CmdInfo(const TPackArgs& args) {
    if (args.Positional().size() != 1) return Usage("info needs exactly one FILE");
    auto opened = Open(args.Positional()[0], TContainerKind::Unknown);
    // These three keys are there for every kind; an Empty container shows nothing more.
    nlohmann::json info{{"kind", ContainerKindName(opened->Kind)},
                        {"packedSize", opened->PackedSize},
                        {"contentSize", opened->ContentSize}};
    if (opened->Kind == TContainerKind::ResourcePack) {
        const TCopy2Files::TFileHead& head = opened->Pack.Head;
        // Header texts are held in the ANSI code page, while JSON strings must be UTF-8, so each
        // one is converted before it goes in.
        info["isIMOK"] = AnsiToUtf8(head.isIMOK);
        info["FileCount"] = head.FileCount;
        info["HeadLen"] = head.HeadLen;
        info["CopyRight"] = AnsiToUtf8(head.CopyRight);
        info["Aowner"] = AnsiToUtf8(head.Aowner);
    } else if (opened->Kind == TContainerKind::Paper) {
        const TDoc2Files::TFileHead& head = opened->Paper.FileHead();
        info["CreateWay"] = head.CreateWay;
        info["OwnerID"] = head.OwnerID;
        info["FileCount"] = head.FileCount;
        info["HeadLen"] = head.HeadLen;
        info["Version"] = head.Version;
        info["CopyRight"] = AnsiToUtf8(head.CopyRight);
        info["ReadFile"] = AnsiToUtf8(head.ReadFile);
        // The password itself is never shown.
        info["Password"] = head.Password.empty() ? "empty" : "set";
        info["ReadOnly"] = head.ReadOnly;
    }
    if (args.Flag("json")) {
        std::cout << info.dump(2) << "\n";
        return 0;
    }
    // Strings are printed bare, as dump() would put quotes around them. The lines come out sorted
    // by key, not in the order set above, because nlohmann::json keeps object keys sorted.
    for (const auto& [key, value] : info.items())
        std::cout << key << ": " << (value.is_string() ? value.get<std::string>() : value.dump())
                  << "\n";
    return 0;
}

int CmdExtract(const TPackArgs& args) {
    const auto& words = args.Positional();
    if (words.size() < 2) return Usage("extract needs FILE and DIR");
    auto opened = Open(words[0], TContainerKind::Unknown);
    TContainerCore& core = opened->Core();
    const int count = opened->Kind == TContainerKind::Empty ? 0 : core.GetFileCount();
    std::vector<int> selected;
    if (words.size() == 2) {
        for (int i = 0; i < count; ++i)
            selected.push_back(i);
    } else {
        // All names are looked up before the folder is made, so one unknown name fails the command
        // with nothing written.
        for (size_t w = 2; w < words.size(); ++w) {
            const int index = core.GetFileNo(words[w]);
            if (index < 0) return Fail("no entry named \"" + words[w] + "\"");
            selected.push_back(index);
        }
    }
    const fs::path dir(words[1]);
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The outcome is judged by whether the folder is there, so one that already existed is fine
    // and the error code of the creation is not needed.
    if (!fs::is_directory(dir, ec)) return Fail("cannot create folder \"" + words[1] + "\"");
    int failures = 0;
    // A refused entry is reported and counted but does not stop the others; any refusal turns the
    // final status into 1. Messages number entries from 1, while i counts from 0.
    for (const int i : selected) {
        const std::string name = core.GetFileName(i);
        const auto parts = SafeEntryParts(name);
        if (!parts) {
            std::cerr << "ovxpack: refusing entry " << i + 1 << " \"" << name
                      << "\": its name would leave the folder\n";
            ++failures;
            continue;
        }
        const auto target = PrepareEntryPath(dir, *parts);
        if (!target) {
            std::cerr << "ovxpack: refusing entry " << i + 1 << " \"" << name
                      << "\": its place in the folder is a link or not a folder\n";
            ++failures;
            continue;
        }
        // Reached only after both the name and the place on disk were accepted; the checks have to
        // stay ahead of this write.
        core.SaveToFile(i, target->string());
    }
    return failures == 0 ? 0 : kFailed;
}

int CmdCreate(const TPackArgs& args) {
    const auto& words = args.Positional();
    if (words.size() < 2) return Usage("create needs FILE and at least one PATH");
    const auto kindName = args.Value("kind");
    if (!kindName) return Usage("create needs --kind resource|paper");
    TOpened created;
    created.Kind = KindFromName(*kindName);
    // The limits passed to Number are those of int32_t, so the cast cannot change the value.
    // Without --group the files go into group 0.
    const int32_t group = int32_t(args.Number("group", INT32_MIN, INT32_MAX).value_or(0));
    const bool paper = created.Kind == TContainerKind::Paper;
    // Refused rather than ignored, and before any file is read, since a resource pack is written
    // without these values.
    if (!paper && (args.Value("owner") || args.Value("rule-file") || args.Flag("read-only")))
        return Usage("--owner, --rule-file and --read-only belong to paper containers");
    // The first word is the output FILE; all the others are paths to add.
    AddPaths(created.Core(), {words.begin() + 1, words.end()}, group, args.Flag("tree"));
    if (paper) {
        const uint32_t owner = uint32_t(args.Number("owner", 0, UINT32_MAX).value_or(0));
        created.Paper.WriteToFile(words[0], 1, owner, 1, args.Flag("read-only"), "",
                                  args.Value("rule-file").value_or("Rule.txt"));
    } else {
        created.Pack.WriteToFile(words[0]);
    }
    return 0;
}

int CmdAdd(const TPackArgs& args) {
    const auto& words = args.Positional();
    if (words.size() != 2) return Usage("add needs FILE and one PATH");
    const auto kindName = args.Value("kind");
    auto opened = Open(words[0], kindName ? KindFromName(*kindName) : TContainerKind::Unknown);
    // Open leaves the kind Empty only when no --kind was given, so this is the one case where the
    // container class cannot be chosen.
    if (opened->Kind == TContainerKind::Empty)
        return Usage("\"" + words[0] + "\" has no entries, so its kind is unknown: give --kind");
    std::error_code ec;
    if (!fs::is_regular_file(words[1], ec)) return Fail("no such file: \"" + words[1] + "\"");
    const int32_t group = int32_t(args.Number("group", INT32_MIN, INT32_MAX).value_or(0));
    // Without --name only the last part of the path is used: "img/a.png" becomes the entry
    // "a.png".
    const std::string name = args.Value("name").value_or(fs::path(words[1]).filename().string());
    // Checked before the copy, so a clash leaves FILE as it was.
    if (opened->Core().GetFileNo(name) >= 0)
        return Fail("an entry named \"" + name + "\" is already there");
    opened->Core().CopyFromFile(words[1], name, "", group);
    Save(*opened, words[0]);
    return 0;
}

int CmdDelete(const TPackArgs& args) {
    const auto& words = args.Positional();
    if (words.size() != 2) return Usage("delete needs FILE and NAME");
    auto opened = Open(words[0], TContainerKind::Unknown);
    // The Empty test comes first so that DeleteFiles is not asked about a core that was never
    // loaded. A result of 0 means nothing matched, and then FILE is not rewritten.
    if (opened->Kind == TContainerKind::Empty || opened->Core().DeleteFiles(words[1]) == 0)
        return Fail("no entry named \"" + words[1] + "\"");
    Save(*opened, words[0]);
    return 0;
}

namespace {

// IN read whole, converted, and written to OUT through a temporary file.
int ConvertFile(const TPackArgs& args, const char* usage,
                const std::function<std::string(const std::string&)>& convert) {
    const auto& words = args.Positional();
    if (words.size() != 2) return Usage(usage);
    std::string text;
    if (!ReadWholeFile(words[0], text)) return Fail("cannot read \"" + words[0] + "\"");
    // convert runs before WriteFileAtomic is called, so a script that makes it throw leaves OUT
    // untouched. As the input is already in memory, IN and OUT may name the same file.
    if (!WriteFileAtomic(words[1], convert(text))) return Fail("cannot write \"" + words[1] + "\"");
    return 0;
}

} // namespace

int CmdEncode(const TPackArgs& args) {
    // The script is encoded as UTF-8 text and only the result is turned into the ANSI code page.
    // Decode undoes the two steps in reverse order, so a change to one needs its counterpart in
    // the other.
    return ConvertFile(args, "encode needs IN and OUT",
                       [](const std::string& text) { return Utf8ToAnsi(EncodeScript(text)); });
}

int CmdDecode(const TPackArgs& args) {
    return ConvertFile(args, "decode needs IN and OUT",
                       [](const std::string& text) { return DecodeScript(AnsiToUtf8(text)); });
}

} // namespace ovx
