#include "updater/UpdateJournal.h"

namespace ovx {
namespace {

constexpr const char* kHeader = "OrbivexUpdateJournal 1";

std::string Escape(const std::string& name) {
    std::string out;
    for (char c : name) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::optional<std::string> Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

} // namespace

std::string FormatJournal(const TUpdateJournal& journal) {
    std::string text = std::string(kHeader) + "\n";
    if (journal.RollingBack) text += "rollback\n";
    for (const std::string& folder : journal.NewFolders)
        text += "dir\t" + Escape(folder) + "\n";
    for (const TJournalFile& f : journal.Files)
        text += std::string("file\t") + (f.Existed ? "1" : "0") + "\t" + Escape(f.Target) + "\t" +
                Escape(f.Staged) + "\t" + Escape(f.Backup) + "\n";
    text += "end\t" + std::to_string(journal.NewFolders.size() + journal.Files.size()) + "\n";
    return text;
}

std::optional<TUpdateJournal> ParseJournal(const std::string& text) {
    TUpdateJournal journal;
    size_t start = 0, lineNo = 0;
    bool ended = false;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) return std::nullopt; // cut short
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (ended) return std::nullopt;
        if (lineNo++ == 0) {
            if (line != kHeader) return std::nullopt;
            continue;
        }
        const std::vector<std::string> f = Fields(line);
        if (f.size() == 1 && f[0] == "rollback") {
            journal.RollingBack = true;
        } else if (f.size() == 2 && f[0] == "dir") {
            auto folder = Unescape(f[1]);
            if (!folder || folder->empty()) return std::nullopt;
            journal.NewFolders.push_back(*folder);
        } else if (f.size() == 5 && f[0] == "file" && (f[1] == "0" || f[1] == "1")) {
            auto target = Unescape(f[2]), staged = Unescape(f[3]), backup = Unescape(f[4]);
            if (!target || !staged || !backup || target->empty() || staged->empty() ||
                backup->empty())
                return std::nullopt;
            journal.Files.push_back({*target, *staged, *backup, f[1] == "1"});
        } else if (f.size() == 2 && f[0] == "end") {
            if (f[1] != std::to_string(journal.NewFolders.size() + journal.Files.size()))
                return std::nullopt;
            ended = true;
        } else {
            return std::nullopt;
        }
    }
    if (!ended) return std::nullopt;
    return journal;
}

} // namespace ovx
