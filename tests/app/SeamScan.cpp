#include "SeamScan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
namespace scan {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The line without its // comment (a // inside a string literal ends nothing).
std::string Code(const std::string& line)
{
    bool quoted = false;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] == '"' && (i == 0 || line[i - 1] != '\\'))
            quoted = !quoted;
        if (!quoted && line[i] == '/' && line[i + 1] == '/')
            return line.substr(0, i);
    }
    return line;
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size();) {
        if (!IsWordChar(text[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && IsWordChar(text[end]))
            ++end;
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A static or global's name: s or g (then p for a pointer), then a capital.
bool IsStaticName(const std::string& name)
{
    size_t i = 0;
    if (name.size() < 2 || (name[0] != 's' && name[0] != 'g'))
        return false;
    i = 1;
    if (name[i] == 'p' && name.size() > 2)
        ++i;
    return std::isupper(static_cast<unsigned char>(name[i])) != 0;
}

bool IsMemberName(const std::string& name)
{
    return name.size() > 1 && name[0] == 'm' && std::isupper(static_cast<unsigned char>(name[1])) != 0;
}

bool IsTableName(const std::string& name)
{
    for (const char* suffix : {"Seams", "Host", "Links", "Hooks"}) {
        if (name.ends_with(suffix))
            return true;
    }
    return false;
}

// After the declaration's name: an initialiser or the end of the declaration.
bool EndsDeclaration(const std::string& rest)
{
    const std::string r = Trim(rest);
    return !r.empty() && (r[0] == '=' || r[0] == ';' || r[0] == '{');
}

// "std::function<...> name" at text[from]: the name and what follows it, or false.
bool FunctionObjectDeclaration(const std::string& text, size_t from, std::string& name, std::string& rest)
{
    const size_t open = text.find('<', from);
    if (open == std::string::npos)
        return false;
    int depth = 0;
    size_t i = open;
    for (; i < text.size(); ++i) {
        if (text[i] == '<')
            ++depth;
        else if (text[i] == '>' && --depth == 0)
            break;
    }
    if (i >= text.size())
        return false;
    size_t start = i + 1;
    while (start < text.size() && (text[start] == ' ' || text[start] == '&' || text[start] == '*'))
        ++start;
    size_t end = start;
    while (end < text.size() && IsWordChar(text[end]))
        ++end;
    name = text.substr(start, end - start);
    rest = text.substr(end);
    return !name.empty();
}

}  // namespace scan
}  // namespace

void SeamScan::LearnAliases(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string code = scan::Trim(scan::Code(line));
        if (code.starts_with("using ")) {
            const size_t equals = code.find('=');
            if (equals == std::string::npos)
                continue;
            const std::string type = code.substr(equals + 1);
            if (type.find("(*)") != std::string::npos || type.find("( *)") != std::string::npos ||
                scan::Trim(type).rfind("std::function<", 0) == 0)
                mFunctionAliases.insert(scan::Trim(code.substr(6, equals - 6)));
        } else if (code.starts_with("typedef ")) {
            const size_t star = code.find("(*");
            if (star != std::string::npos) {
                const std::vector<std::string> words = scan::Words(code.substr(star + 2));
                if (!words.empty())
                    mFunctionAliases.insert(words.front());
            }
        }
    }
}

void SeamScan::Scan(const std::string& file, const std::string& text, std::vector<SeamSighting>& out) const
{
    const bool header = file.ends_with(".h");
    struct Scope {
        std::string mName;  // empty for anything but a struct or class
        int mDepth;
        bool mbReported = false;
    };
    std::vector<Scope> scopes;
    std::string pendingName;  // a struct or class whose brace is still to come
    int depth = 0;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const std::string code = scan::Code(line);
        const std::string trimmed = scan::Trim(code);
        const std::vector<std::string> words = scan::Words(trimmed);

        // A struct or class opens here or on a following line (not a declaration, not "enum class").
        if (words.size() >= 2 && (words[0] == "struct" || words[0] == "class") &&
            trimmed.find(';') == std::string::npos && trimmed.find('(') == std::string::npos)
            pendingName = words[1] == "alignas" && words.size() > 3 ? words[3] : words[1];

        auto innermostStruct = [&]() -> Scope* {
            return !scopes.empty() && !scopes.back().mName.empty() && scopes.back().mDepth == depth ? &scopes.back()
                                                                                                 : nullptr;
        };
        auto qualifiedName = [&]() {
            std::string name;
            for (const Scope& scope : scopes) {
                if (!scope.mName.empty())
                    name += (name.empty() ? "" : "::") + scope.mName;
            }
            return name;
        };
        auto reportTable = [&](Scope& scope) {
            if (scope.mbReported)
                return;
            scope.mbReported = true;
            out.push_back({SeamSighting::Kind::Table, qualifiedName(), file, number, {}});
        };

        // A variable that holds a function.
        std::string name, rest;
        bool holdsFunction = false;
        const size_t function = trimmed.find("std::function<");
        if (function != std::string::npos && scan::FunctionObjectDeclaration(trimmed, function, name, rest) &&
            scan::EndsDeclaration(rest)) {
            holdsFunction = true;
        } else {
            const size_t pointer = trimmed.find("(*");
            if (pointer != std::string::npos) {
                const std::vector<std::string> after = scan::Words(trimmed.substr(pointer + 2));
                const size_t close = trimmed.find(')', pointer);
                if (!after.empty() && close != std::string::npos &&
                    scan::Trim(trimmed.substr(pointer + 2, close - pointer - 2)) == after.front() &&
                    close + 1 < trimmed.size() && trimmed[close + 1] == '(') {
                    name = after.front();
                    holdsFunction = true;
                }
            }
            for (size_t w = 0; !holdsFunction && w + 1 < words.size(); ++w) {
                if (mFunctionAliases.count(words[w]) == 0)
                    continue;
                const size_t at = trimmed.find(words[w + 1], trimmed.find(words[w]) + words[w].size());
                if (at != std::string::npos && scan::EndsDeclaration(trimmed.substr(at + words[w + 1].size())) &&
                    scan::Trim(trimmed.substr(trimmed.find(words[w]) + words[w].size(), at - trimmed.find(words[w]) -
                                                                                     words[w].size()))
                            .find_first_not_of("*& ") == std::string::npos) {
                    name = words[w + 1];
                    holdsFunction = true;
                }
            }
        }
        if (holdsFunction) {
            if (scan::IsStaticName(name)) {
                out.push_back({SeamSighting::Kind::Hook, name, file, number, {}});
            } else if (Scope* scope = innermostStruct()) {
                // A table: named as one, or a struct with a public function object that is no member's.
                if (scan::IsTableName(scope->mName) || (function != std::string::npos && !scan::IsMemberName(name)))
                    reportTable(*scope);
            }
        }

        // A setter that takes a function or a table.
        if (header && (trimmed.starts_with("static void ") || trimmed.starts_with("void "))) {
            const size_t open = trimmed.find('(');
            const std::vector<std::string> head = scan::Words(trimmed.substr(0, open == std::string::npos ? 0 : open));
            const std::string setter = head.empty() ? std::string() : head.back();
            const bool named = setter.starts_with("Install") ||
                               (setter.starts_with("Set") && (setter.ends_with("Hook") || setter.ends_with("Host")));
            const size_t close = trimmed.rfind(')');
            if (named && open != std::string::npos && close != std::string::npos && close > open + 1) {
                const std::string parameters = trimmed.substr(open + 1, close - open - 1);
                std::vector<std::string> types = scan::Words(parameters);
                bool takesFunction = parameters.find("(*") != std::string::npos;
                for (const std::string& type : types)
                    takesFunction = takesFunction || mFunctionAliases.count(type) != 0 || scan::IsTableName(type);
                if (takesFunction)
                    out.push_back({SeamSighting::Kind::Setter, setter, file, number, types});
            }
        }

        // Braces: scopes open and close.
        bool quoted = false;
        for (size_t i = 0; i < code.size(); ++i) {
            const char c = code[i];
            if ((c == '"' || c == '\'') && (i == 0 || code[i - 1] != '\\'))
                quoted = !quoted;
            if (quoted)
                continue;
            if (c == '{') {
                ++depth;
                scopes.push_back({pendingName, depth});
                pendingName.clear();
            } else if (c == '}') {
                if (!scopes.empty() && scopes.back().mDepth == depth)
                    scopes.pop_back();
                --depth;
            } else if (c == ';' && !pendingName.empty() && code.find('{') == std::string::npos) {
                pendingName.clear();
            }
        }
    }
}

std::vector<std::pair<std::string, std::string>> ReadEngineSources(const std::string& root)
{
    std::vector<std::pair<std::string, std::string>> sources;
    const std::filesystem::path base(root);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base / "engine")) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        sources.emplace_back(entry.path().lexically_relative(base).generic_string(), text.str());
    }
    std::sort(sources.begin(), sources.end());
    return sources;
}
