// scriptref: the reference of the script functions, made from the registrations themselves.
//
//     scriptref <source folder> <reference.md>   writes the reference
//     scriptref --check <reference.md>            fails when a registered name is not in it
//
// The names come from the process-wide list of registrations that every script state is built
// from, so the reference can miss none. What each function takes and gives comes from its source:
// the file that registers it, and the comment above the C function that implements it.
#include "script/ScriptRegistration.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::set<std::string> RegisteredNames()
{
    std::set<std::string> names;
    for (ScriptFunctionGroup* group = ScriptFunctionGroup::GetList(); group != nullptr; group = group->next)
        for (ScriptRegistration* record = group->head; record != nullptr; record = record->mpNext)
            names.insert(record->mName);
    return names;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Entry {
    std::string mFile;         // relative to the source folder
    std::string mDescription;  // the comment above the implementing function, or empty
};

// The comment lines (without their slashes) right above the definition of function in text.
std::string CommentAbove(const std::string& text, const std::string& function)
{
    const std::regex definition("\\n(static\\s+)?int\\s+" + function + "\\s*\\(\\s*lua_State\\s*\\*");
    std::smatch match;
    if (!std::regex_search(text, match, definition))
        return std::string();
    size_t end = size_t(match.position(0));  // the line break before the definition
    std::vector<std::string> lines;
    while (end > 0) {
        const size_t start = text.rfind('\n', end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        std::string line = text.substr(from, end - from);
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line.compare(first, 2, "//") != 0)
            break;
        line = line.substr(first + 2);
        if (!line.empty() && line[0] == ' ')
            line.erase(0, 1);
        lines.push_back(line);
        if (start == std::string::npos)
            break;
        end = start;
    }
    std::reverse(lines.begin(), lines.end());
    std::string joined;
    for (const std::string& line : lines)
        joined += (joined.empty() ? "" : " ") + line;
    return joined;
}

// Every registration the sources make, by script name.
std::map<std::string, Entry> ScanSources(const fs::path& root)
{
    std::map<std::string, Entry> entries;
    const std::regex registration("ScriptRegistration\\s+\\w+\\s*\\(\\s*\\w+\\s*,\\s*(\\w+)\\s*,\\s*\"([^\"]+)\"\\s*\\)");
    for (const auto& item : fs::recursive_directory_iterator(root / "engine")) {
        if (!item.is_regular_file() || item.path().extension() != ".cpp")
            continue;
        const std::string text = ReadFile(item.path());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), registration); it != std::sregex_iterator(); ++it) {
            Entry& entry = entries[(*it)[2].str()];
            entry.mFile = fs::relative(item.path(), root).generic_string();
            entry.mDescription = CommentAbove(text, (*it)[1].str());
        }
    }
    return entries;
}

std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '|')
            out += "\\|";
        else
            out += c;
    }
    return out;
}

int Write(const fs::path& root, const fs::path& output)
{
    const std::set<std::string> names = RegisteredNames();
    const std::map<std::string, Entry> sources = ScanSources(root);
    std::map<std::string, std::vector<std::string>> byFile;
    for (const std::string& name : names) {
        const auto found = sources.find(name);
        byFile[found != sources.end() ? found->second.mFile : std::string("(registered elsewhere)")].push_back(name);
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << "# Script functions\n\n"
        << "Every function the engine gives to game scripts, " << names.size()
        << " in all, grouped by the source file that registers it. Arguments and results are as that\n"
        << "file's comment on the function states them; a function without one takes and gives what its\n"
        << "source reads and pushes. This file is written by `scriptref` (tools/scriptref); a test checks\n"
        << "that it lists every registered name. Rewrite it after adding a function:\n\n"
        << "    build/release/tools/scriptref/scriptref . docs/script-functions.md\n";
    for (const auto& [file, list] : byFile) {
        out << "\n## " << file << "\n\n| Function | Arguments and results |\n|---|---|\n";
        for (const std::string& name : list) {
            const auto found = sources.find(name);
            const std::string description = found != sources.end() ? found->second.mDescription : std::string();
            out << "| `" << name << "` | " << Escaped(description) << " |\n";
        }
    }
    if (!out) {
        std::cerr << "scriptref: cannot write " << output << "\n";
        return 1;
    }
    std::cout << "scriptref: " << names.size() << " functions written to " << output.string() << "\n";
    return 0;
}

int Check(const fs::path& reference)
{
    const std::string text = ReadFile(reference);
    if (text.empty()) {
        std::cerr << "scriptref: cannot read " << reference << "\n";
        return 1;
    }
    int missing = 0;
    for (const std::string& name : RegisteredNames()) {
        if (text.find("| `" + name + "` |") == std::string::npos) {
            std::cerr << "scriptref: " << reference.string() << " does not list " << name << "\n";
            ++missing;
        }
    }
    if (missing != 0) {
        std::cerr << "scriptref: " << missing << " registered functions are missing; run scriptref to rewrite it\n";
        return 1;
    }
    std::cout << "scriptref: every registered function is listed\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--check")
        return Check(argv[2]);
    if (argc == 3 && argv[1][0] != '-')
        return Write(argv[1], argv[2]);
    std::cerr << "usage: scriptref <source folder> <reference.md>\n"
                 "       scriptref --check <reference.md>\n";
    return 2;
}
