// scriptref: the reference of the script functions, made from the registrations themselves.
//
//     scriptref <source folder> <reference.md>             writes the reference
//     scriptref --check <reference.md> [<source folder>]    fails when a registered name is not in
//                                                           it or has no description, or (with
//                                                           the sources) when it is not what they
//                                                           give now
//
// The names come from the process-wide list of registrations that every script state is built
// from, so the reference can miss none. What each function takes and gives comes from its source:
// the comment right above its registration when there is one, else the comment above the C
// function (or the function template) that implements it. A template serving several names keeps
// what they share above its definition and what differs above each registration.
#include "os/HeldFolder.h"
#include "os/TextForm.h"
#include "script/ScriptRegistration.h"
#include "services/EngineWiring.h"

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

// A source or the reference as UTF-8, whatever form an editor saved it in; false, with a line,
// when it cannot be read or is no UTF-8 text.
bool ReadFile(const fs::path& path, std::string& text)
{
    constexpr size_t kMaxTextBytes = size_t(64) << 20;
    std::string why;
    if (os::ReadTextFile(path.string(), kMaxTextBytes, text, why))
        return true;
    std::cerr << "scriptref: " << path.string() << " " << why << "\n";
    return false;
}

struct Entry {
    std::string mFile;         // relative to the source folder
    std::string mDescription;  // the comment above its registration or its function, or empty
};

// The comment lines (without their slashes) that end on the line before the one starting at
// lineStart, joined by spaces; empty when that line is not a comment.
std::string CommentEndingAt(const std::string& text, size_t lineStart)
{
    size_t end = lineStart > 0 ? lineStart - 1 : 0;  // the line break that ends the comment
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

// The comment above the definition of function in text: above its `template <...>` line when it
// is a template.
std::string CommentAbove(const std::string& text, const std::string& function)
{
    const std::regex definition("\\n(template\\s*<[^\\n]*>[ \\t]*\\n)?(static\\s+)?int\\s+" + function +
                                "\\s*\\(\\s*lua_State\\s*\\*");
    std::smatch match;
    if (!std::regex_search(text, match, definition))
        return std::string();
    return CommentEndingAt(text, size_t(match.position(0)) + 1);
}

// The comment right above the line on which the registration at offset starts.
std::string CommentAboveLineOf(const std::string& text, size_t offset)
{
    const size_t lineBreak = offset > 0 ? text.rfind('\n', offset - 1) : std::string::npos;
    if (lineBreak == std::string::npos)
        return std::string();
    return CommentEndingAt(text, lineBreak + 1);
}

// Every registration the sources make, by script name.
std::map<std::string, Entry> ScanSources(const fs::path& root)
{
    std::map<std::string, Entry> entries;
    // The function is a plain name or a template instance such as LuaAct<&C::Play>; a kind may
    // follow the name.
    const std::regex registration(
        "ScriptRegistration\\s+\\w+\\s*\\(\\s*\\w+\\s*,\\s*(\\w+)\\s*(<[^;\"]*>)?\\s*,\\s*\"([^\"]+)\"\\s*(,[\\w:\\s]*)?\\)");
    for (const auto& item : fs::recursive_directory_iterator(root / "engine")) {
        if (!item.is_regular_file() || item.path().extension() != ".cpp")
            continue;
        std::string text;
        if (!ReadFile(item.path(), text))
            continue;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), registration); it != std::sregex_iterator(); ++it) {
            Entry& entry = entries[(*it)[3].str()];
            entry.mFile = fs::relative(item.path(), root).generic_string();
            entry.mDescription = CommentAboveLineOf(text, size_t(it->position(0)));
            if (entry.mDescription.empty())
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

// The reference as it stands for the sources under root; described counts the rows that have a
// description.
std::string MakeReference(const fs::path& root, size_t& described)
{
    const std::set<std::string> names = RegisteredNames();
    const std::map<std::string, Entry> sources = ScanSources(root);
    std::map<std::string, std::vector<std::string>> byFile;
    for (const std::string& name : names) {
        const auto found = sources.find(name);
        byFile[found != sources.end() ? found->second.mFile : std::string("(registered elsewhere)")].push_back(name);
    }
    std::ostringstream out;
    out << "# Script functions\n\n"
        << "Every function the engine gives to game scripts, " << names.size()
        << " in all, grouped by the source file that registers it. Arguments and results are as that\n"
        << "file's comment on the function (or on its registration) states them. This file is written by\n"
        << "`scriptref` (tools/scriptref); a test checks that it lists and describes every registered\n"
        << "name. Rewrite it after adding a function:\n\n"
        << "    build/release/tools/scriptref/scriptref . docs/script-functions.md\n";
    described = 0;
    for (const auto& [file, list] : byFile) {
        out << "\n## " << file << "\n\n| Function | Arguments and results |\n|---|---|\n";
        for (const std::string& name : list) {
            const auto found = sources.find(name);
            const std::string description = found != sources.end() ? found->second.mDescription : std::string();
            described += description.empty() ? 0 : 1;
            out << "| `" << name << "` | " << Escaped(description) << " |\n";
        }
    }
    return out.str();
}

int Write(const fs::path& root, const fs::path& output)
{
    if (!fs::is_directory(root / "engine")) {
        std::cerr << "scriptref: " << (root / "engine").string() << " is not a folder\n";
        return 1;
    }
    size_t described = 0;
    const std::string reference = MakeReference(root, described);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << reference;
    if (!out) {
        std::cerr << "scriptref: cannot write " << output << "\n";
        return 1;
    }
    std::cout << "scriptref: " << RegisteredNames().size() << " functions written to " << output.string() << ", "
              << described << " of them described\n";
    return 0;
}

// The description cell of name's row in the reference; false when there is no such row.
bool DescriptionInReference(const std::string& text, const std::string& name, std::string& description)
{
    const std::string row = "\n| `" + name + "` |";
    const size_t at = text.find(row);
    if (at == std::string::npos)
        return false;
    const size_t from = at + row.size();
    const size_t end = text.find('\n', from);
    description = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (description.size() >= 1 && description.back() == '|')
        description.pop_back();
    const size_t first = description.find_first_not_of(" \t");
    const size_t last = description.find_last_not_of(" \t");
    description = first == std::string::npos ? std::string() : description.substr(first, last - first + 1);
    return true;
}

// Every registered name must have a described row in the reference, and, given the source
// folder, a registration in the sources that a comment describes, so that the reference can be
// rewritten without losing one.
int Check(const fs::path& reference, const fs::path* root)
{
    std::string text;
    if (!ReadFile(reference, text))
        return 1;
    if (root != nullptr && !fs::is_directory(*root / "engine")) {
        std::cerr << "scriptref: " << (*root / "engine").string() << " is not a folder\n";
        return 1;
    }
    const std::map<std::string, Entry> sources = root != nullptr ? ScanSources(*root) : std::map<std::string, Entry>();
    int missing = 0, undescribed = 0;
    for (const std::string& name : RegisteredNames()) {
        std::string description;
        if (!DescriptionInReference(text, name, description)) {
            std::cerr << "scriptref: " << reference.string() << " does not list " << name << "\n";
            ++missing;
            continue;
        }
        if (description.empty()) {
            std::cerr << "scriptref: " << reference.string() << " has no description of " << name << "\n";
            ++undescribed;
            continue;
        }
        if (root == nullptr)
            continue;
        const auto found = sources.find(name);
        if (found == sources.end()) {
            std::cerr << "scriptref: no registration of " << name << " found under " << (*root / "engine").string()
                      << "\n";
            ++undescribed;
        } else if (found->second.mDescription.empty()) {
            std::cerr << "scriptref: " << found->second.mFile << " has no comment describing " << name
                      << " (above its registration or its function)\n";
            ++undescribed;
        }
    }
    // The file a function is registered in and its comment move with the code: the reference must
    // be the one scriptref writes now, or it tells an author where to look wrongly.
    bool stale = false;
    if (root != nullptr && missing == 0 && undescribed == 0) {
        size_t described = 0;
        stale = MakeReference(*root, described) != text;
        if (stale)
            std::cerr << "scriptref: " << reference.string() << " is not what the sources give now (a function moved "
                      << "or its comment changed); run scriptref to rewrite it\n";
    }
    if (stale)
        return 1;
    if (missing != 0 || undescribed != 0) {
        std::cerr << "scriptref: " << missing << " registered functions are missing and " << undescribed
                  << " have no description; comment them and run scriptref to rewrite the reference\n";
        return 1;
    }
    std::cout << "scriptref: every registered function is listed and described\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A tool writes where its command line says, in folders the engine holds no descriptor of.
    os::AllowUnheldFolders(true);
    JointWiring::Fill();
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--check") {
        const fs::path root = argc == 4 ? fs::path(argv[3]) : fs::path();
        return Check(argv[2], argc == 4 ? &root : nullptr);
    }
    if (argc == 3 && argv[1][0] != '-')
        return Write(argv[1], argv[2]);
    std::cerr << "usage: scriptref <source folder> <reference.md>\n"
                 "       scriptref --check <reference.md> [<source folder>]\n";
    return 2;
}
