/*
 * Finds seams by matching text line by line rather than by parsing C++. LearnAliases must run over
 * all the sources before Scan, because Scan only reads the alias set and an alias may be declared
 * in a different file from the variable that uses it. Scan keeps a stack of open braces as it
 * walks a file, and where a function-holding variable stands decides whether it is reported as a
 * hook, counted towards its struct as a table, or dropped as a local. ReadEngineSources supplies
 * the (path, text) pairs, and NotASeamMarks reads the exemptions from the same raw text,
 * independently of the scan.
 */
#include "SeamScan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
namespace scan {

// The cast matters: std::isalnum is undefined for a negative char, which a byte of UTF-8 text can
// be.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The line without its // comment (a // inside a string literal ends nothing).
std::string Code(const std::string& line)
{
    bool quoted = false;
    // Written as i + 1 < size() because size() - 1 would wrap round on an empty line.
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] == '"' && (i == 0 || line[i - 1] != '\\'))
            quoted = !quoted;
        if (!quoted && line[i] == '/' && line[i + 1] == '/')
            return line.substr(0, i);
    }
    return line;
}

// Punctuation vanishes, so "Painter::Hook sHook" gives Painter, Hook, sHook. Scan relies on this
// to recognise an alias behind any qualification.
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
    // A blank text must leave here, since substr throws when its start is npos.
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Used only on the words of a setter's parameter list; a table itself is recognised by its
// members, not by its name.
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
    // Only the first character after the name counts. A parameter is followed by ')' or ',' and a
    // function by '(', so neither passes as a variable.
    const std::string r = Trim(rest);
    return !r.empty() && (r[0] == '=' || r[0] == ';' || r[0] == '{');
}

// "std::function<...> name" at text[from]: the name and what follows it, or false.
bool FunctionObjectDeclaration(const std::string& text, size_t from, std::string& name, std::string& rest)
{
    const size_t open = text.find('<', from);
    if (open == std::string::npos)
        return false;
    // Counts nesting to find the '>' that closes this list: in
    // "std::function<void(std::vector<int>)> f" the depth goes 1, 2, 1, 0.
    int depth = 0;
    size_t i = open;
    for (; i < text.size(); ++i) {
        if (text[i] == '<')
            ++depth;
        else if (text[i] == '>' && --depth == 0)
            break;
    }
    // The list does not close on this line, so there is no name to read.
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
    // The name is empty when something else follows the list, as in
    // "std::vector<std::function<void()>> listeners", where the next character is the outer '>'.
    // Scan's container branch handles that form.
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
            // "using namespace x;" and "using A::B;" have no '=' and name no new type.
            const size_t equals = code.find('=');
            if (equals == std::string::npos)
                continue;
            // The 6 below is the length of "using ": for "using Hook = void (*)();" the '=' is at
            // 11, so substr(6, 5) gives "Hook " before trimming.
            const std::string type = code.substr(equals + 1);
            if (type.find("(*)") != std::string::npos || type.find("( *)") != std::string::npos ||
                scan::Trim(type).rfind("std::function<", 0) == 0)
                mFunctionAliases.insert(scan::Trim(code.substr(6, equals - 6)));
        } else if (code.starts_with("typedef ")) {
            // In "typedef void (*Fn)(int);" the first word after "(*" is the new name, Fn.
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
    // Setters are looked for in headers only; hooks and tables are looked for in either kind of
    // file.
    const bool header = file.ends_with(".h");
    enum class ScopeKind { Namespace, Class, Other };
    struct Scope {
        ScopeKind mKind;
        std::string mName;  // a class's or a namespace's
        // The depth just inside the scope's opening brace, so a line directly in its body has this
        // depth.
        int mDepth;
        // Keeps a struct with several function members to one sighting, at the line of the first.
        bool mbReported = false;
    };
    // The innermost open brace is at the back. Each '{' pushes an entry, function bodies and
    // initialisers included, so that its '}' has one to pop.
    std::vector<Scope> scopes;
    std::string pendingName;  // a struct, class or namespace whose brace is still to come
    ScopeKind pendingKind = ScopeKind::Other;
    int depth = 0;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // A line's own braces are counted last, so the checks before that see the scopes as they stood
    // when the line began.
    while (std::getline(lines, line)) {
        ++number;
        const std::string code = scan::Code(line);
        const std::string trimmed = scan::Trim(code);
        const std::vector<std::string> words = scan::Words(trimmed);

        // A struct or class opens here or on a following line (not a declaration, not "enum class").
        if (words.size() >= 2 && (words[0] == "struct" || words[0] == "class") &&
            trimmed.find(';') == std::string::npos && trimmed.find('(') == std::string::npos) {
            pendingName = words[1] == "alignas" && words.size() > 3 ? words[3] : words[1];
            pendingKind = ScopeKind::Class;
        } else if (!words.empty() && (words[0] == "namespace" || (words[0] == "extern" && trimmed.find("\"C") != std::string::npos)) &&
                   trimmed.find(';') == std::string::npos) {
            // An unnamed namespace and extern "C" leave the name empty; the kind alone then marks
            // the coming brace as a namespace.
            pendingName = words[0] == "namespace" && words.size() > 1 ? words[1] : std::string();
            pendingKind = ScopeKind::Namespace;
        }

        // True for an empty stack too, which is the global scope.
        const bool atNamespaceScope = std::all_of(scopes.begin(), scopes.end(),
                                                  [](const Scope& scope) { return scope.mKind == ScopeKind::Namespace; });
        // Null inside a member function's body, because the innermost scope is then the body and
        // not the class. The pointer stays good until the brace loop changes the stack.
        auto innermostClass = [&]() -> Scope* {
            return !scopes.empty() && scopes.back().mKind == ScopeKind::Class && scopes.back().mDepth == depth
                       ? &scopes.back()
                       : nullptr;
        };
        // Joins the enclosing classes and leaves namespaces out, giving "Outer::Inner".
        auto qualifiedName = [&]() {
            std::string name;
            for (const Scope& scope : scopes) {
                if (scope.mKind == ScopeKind::Class)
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

        // A variable (or an array of them) that holds a function.
        std::string name;
        bool holdsFunction = false;
        // Decides between hook and table inside a class: a static member is one variable and is
        // reported as a hook, while a plain member makes its struct a table.
        bool isStatic = !words.empty() && (words[0] == "static" || words[0] == "inline" || words[0] == "extern" ||
                                            words[0] == "constinit" || (words.size() > 1 && words[1] == "static"));
        for (const char* wrapper : {"std::function<", "Seam<"}) {
            const size_t function = trimmed.find(wrapper);
            std::string rest;
            // The word-character test keeps a longer name that merely ends in the wrapper's, such
            // as "MySeam<", from matching.
            if (holdsFunction || function == std::string::npos ||
                (function > 0 && scan::IsWordChar(trimmed[function - 1])) ||
                !scan::FunctionObjectDeclaration(trimmed, function, name, rest))
                continue;
            if (!rest.empty() && rest[0] == '[')  // an array of them
                rest = rest.substr(std::min(rest.size(), rest.find(']') + 1));
            holdsFunction = scan::EndsDeclaration(rest);
        }
        if (!holdsFunction) {
            // R (*name)(...) and R (*name[N])(...)
            const size_t pointer = trimmed.find("(*");
            if (pointer != std::string::npos) {
                const std::vector<std::string> after = scan::Words(trimmed.substr(pointer + 2));
                const size_t close = trimmed.find(')', pointer);
                // In "void (*handlers[4])(int) = {};" this is "handlers[4]", cut to "handlers" at
                // the bracket. It must equal the first word after "(*", which rules out an unnamed
                // "(*)(int)".
                std::string between =
                    close != std::string::npos ? scan::Trim(trimmed.substr(pointer + 2, close - pointer - 2)) : "";
                const size_t bracket = between.find('[');
                if (bracket != std::string::npos)
                    between = scan::Trim(between.substr(0, bracket));
                if (!after.empty() && close != std::string::npos && between == after.front() &&
                    close + 1 < trimmed.size() && trimmed[close + 1] == '(' &&
                    scan::EndsDeclaration(trimmed.substr(trimmed.find(')', close + 1) + 1))) {
                    name = after.front();
                    holdsFunction = true;
                }
            }
        }
        for (size_t w = 0; !holdsFunction && w + 1 < words.size(); ++w) {
            // An alias of a function type, or a container of function objects, before the name.
            const bool alias = mFunctionAliases.count(words[w]) != 0;
            const bool container = (words[w] == "array" || words[w] == "vector") && w + 2 < words.size() &&
                                   words[w + 1] == "std" && words[w + 2] == "function";
            if (!alias && !container)
                continue;
            std::string candidate;
            size_t at = std::string::npos;
            if (alias) {
                candidate = words[w + 1];
                at = trimmed.find(candidate, trimmed.find(words[w]) + words[w].size());
                // Only '*', '&' and blanks may stand between the alias and the name, so
                // "Hook::kNone" does not make kNone a variable.
                if (at == std::string::npos || scan::Trim(trimmed.substr(trimmed.find(words[w]) + words[w].size(),
                                                                        at - trimmed.find(words[w]) - words[w].size()))
                                                       .find_first_not_of("*& ") != std::string::npos)
                    continue;
            } else {
                // The last '>' before the initialiser closes the container. Searching the whole
                // line could pick up a '>' from the initialiser.
                const size_t close = trimmed.rfind('>', trimmed.find_first_of("=;{"));
                const std::vector<std::string> after =
                    close != std::string::npos ? scan::Words(trimmed.substr(close + 1)) : std::vector<std::string>();
                if (after.empty())
                    continue;
                candidate = after.front();
                at = trimmed.find(candidate, close);
            }
            std::string rest = trimmed.substr(at + candidate.size());
            if (!rest.empty() && rest[0] == '[')
                rest = rest.substr(std::min(rest.size(), rest.find(']') + 1));
            if (scan::EndsDeclaration(rest)) {
                name = candidate;
                holdsFunction = true;
            }
        }
        // auto name = &Function; auto name = [...](...) {...};
        if (!holdsFunction && words.size() >= 2) {
            // Equals words.size() when there is no auto, which fails the next test. At most two
            // words, such as "static inline", may come before it.
            const size_t autoAt = std::find(words.begin(), words.end(), "auto") - words.begin();
            if (autoAt + 1 < words.size() && autoAt <= 2) {
                const size_t equals = trimmed.find('=');
                const std::string value = equals != std::string::npos ? scan::Trim(trimmed.substr(equals + 1)) : "";
                if ((value.starts_with("&") && value.size() > 1 && std::isalpha(static_cast<unsigned char>(value[1]))) ||
                    value.starts_with("[")) {
                    name = words[autoAt + 1];
                    // A '(' ahead of the '=' means a loop, a condition or a parameter list rather
                    // than a plain variable; when there is no '(' at all, npos passes. Local autos
                    // are dropped here.
                    holdsFunction = (atNamespaceScope || isStatic) && trimmed.find('(') > equals;
                }
            }
        }
        // What cannot change after it is made (a constant, a table of rows) fills nothing; a type
        // alias names no variable.
        const bool fixed = std::find(words.begin(), words.end(), "const") < std::find(words.begin(), words.end(), name) ||
                           std::find(words.begin(), words.end(), "constexpr") != words.end() ||
                           (!words.empty() && (words[0] == "typedef" || words[0] == "using"));
        if (holdsFunction && !name.empty() && !fixed) {
            // Where neither branch applies the line is in a function body and is dropped. That
            // covers plain locals and also calls such as "(*sHook)(3);", which match the pointer
            // form above.
            if (Scope* scope = innermostClass(); scope != nullptr && !isStatic) {
                // A function member: its struct is a table of seams, whatever the names.
                reportTable(*scope);
            } else if (atNamespaceScope || isStatic) {
                out.push_back({SeamSighting::Kind::Hook, name, file, number, {}});
            }
        }

        // A setter: a function declared in a header, named Set..., Install... or Connect..., that
        // takes a function or a table.
        if (header && (trimmed.starts_with("static void ") || trimmed.starts_with("void "))) {
            const size_t open = trimmed.find('(');
            // The setter's name is the last word before the '('. With no '(' the head is empty,
            // and so is the name.
            const std::vector<std::string> head = scan::Words(trimmed.substr(0, open == std::string::npos ? 0 : open));
            const std::string setter = head.empty() ? std::string() : head.back();
            const bool named = setter.starts_with("Install") || setter.starts_with("Set") || setter.starts_with("Connect");
            // The last ')' is taken so that a parameter with parentheses of its own, like "void
            // (*paint)()", stays whole.
            const size_t close = trimmed.rfind(')');
            // An empty parameter list fails close > open + 1, so "InstallModuleSeams()" is no
            // setter here.
            if (named && open != std::string::npos && close != std::string::npos && close > open + 1) {
                const std::string parameters = trimmed.substr(open + 1, close - open - 1);
                // Holds each word of the list, not just types: "const DrawHost* host" gives const,
                // DrawHost, host. The sighting carries them so that a caller can match a table by
                // name.
                std::vector<std::string> types = scan::Words(parameters);
                bool takesFunction = parameters.find("(*") != std::string::npos ||
                                     parameters.find("std::function<") != std::string::npos ||
                                     parameters.find("Seam<") != std::string::npos;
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
                // The first '{' after a struct, class or namespace line takes the pending name.
                // Any other brace, such as a function body or an initialiser, becomes Other, which
                // is what stops the lines inside from counting as namespace scope.
                scopes.push_back({pendingName.empty() && pendingKind != ScopeKind::Namespace ? ScopeKind::Other : pendingKind,
                                  pendingName, depth});
                pendingName.clear();
                pendingKind = ScopeKind::Other;
            } else if (c == '}') {
                // Pops before the depth drops, because mDepth was recorded after its '{' had
                // raised it.
                if (!scopes.empty() && scopes.back().mDepth == depth)
                    scopes.pop_back();
                --depth;
            } else if (c == ';' && !pendingName.empty() && code.find('{') == std::string::npos) {
                // The pending line turned out to be part of a declaration that ended without a
                // body, so the next '{' must not take its name.
                pendingName.clear();
                pendingKind = ScopeKind::Other;
            }
        }
    }
}

std::vector<std::pair<std::string, std::string>> ReadEngineSources(const std::string& root)
{
    std::vector<std::pair<std::string, std::string>> sources;
    const std::filesystem::path base(root);
    for (const char* folder : {"engine", "platform", "apps", "tools"}) {
        // Throws std::filesystem::filesystem_error when the folder does not exist, so a wrong root
        // does not pass as an empty source tree.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(base / folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            // The relative path is worked out from the text alone, so a root ending in "/../.."
            // still gives "engine/...", with forward slashes on every platform.
            sources.emplace_back(entry.path().lexically_relative(base).generic_string(), text.str());
        }
    }
    // Directory iteration has no specified order; sorting keeps the sightings in the same order
    // from run to run.
    std::sort(sources.begin(), sources.end());
    return sources;
}

std::vector<std::pair<std::string, std::string>> NotASeamMarks(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> marks;
    const std::string macro = "ZARN_NOT_A_SEAM(";
    for (size_t at = text.find(macro); at != std::string::npos; at = text.find(macro, at + 1)) {
        const size_t lineStart = text.rfind('\n', at);
        // Skips a longer identifier that ends in the macro's name, and the line that defines the
        // macro.
        if ((at > 0 && scan::IsWordChar(text[at - 1])) ||
            text.substr(lineStart == std::string::npos ? 0 : lineStart, at - lineStart).find("#define") != std::string::npos)
            continue;
        const size_t comma = text.find(',', at);
        const size_t close = text.find(')', at);
        if (comma == std::string::npos || close == std::string::npos || close < comma)
            continue;  // the macro's own definition
        const std::string name = scan::Trim(text.substr(at + macro.size(), comma - at - macro.size()));
        // The reason: the string literals up to the closing parenthesis after them, joined.
        std::string reason;
        // Walks adjacent literals, across line breaks too, and stops at the first other character.
        // For "(sBare, );" that is the ')' at once, so the reason is empty; the mark is still
        // returned, which lets the caller complain about it.
        size_t i = comma + 1;
        while (true) {
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
                ++i;
            if (i >= text.size() || text[i] != '"')
                break;
            const size_t end = text.find('"', i + 1);
            if (end == std::string::npos)
                break;
            reason += text.substr(i + 1, end - i - 1);
            i = end + 1;
            if (i < text.size() && text[i] == '\\')
                ++i;  // a continued line of the macro
        }
        // A real mark names a single identifier. A blank, '(' or quote in the name means the macro
        // is only being mentioned, for example inside a string.
        if (!name.empty() && name.find_first_of(" (\"") == std::string::npos)
            marks.emplace_back(name, reason);
    }
    return marks;
}
