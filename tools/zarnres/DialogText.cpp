#include "DialogText.h"
#include "WriterArguments.h"

#include "dialog/graph/Dlg.h"
#include "language/LanguageTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unordered_map>

namespace dialogtext {
namespace {

// A line's text and a record count a graph can hold: what its language database numbers.
constexpr size_t kMaxRecords = 4095;
constexpr size_t kMaxLineLength = 4000;

std::string Trim(const std::string& text)
{
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t first = 0;
    size_t last = text.size();
    while (first < last && space(text[first]))
        ++first;
    while (last > first && space(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The rest after a leading word and a space, trimmed; false when the text does not begin so.
bool After(const std::string& text, const char* word, std::string& rest)
{
    const std::string lead = std::string(word) + " ";
    if (text.compare(0, lead.size(), lead) != 0)
        return false;
    rest = Trim(text.substr(lead.size()));
    return true;
}

bool Fail(const std::string& file, int line, const std::string& why)
{
    std::fprintf(stderr, "zarnres dialog: %s line %d: %s\n", file.c_str(), line, why.c_str());
    return false;
}

// Names and keys are texts without the characters the statements are made of.
bool IsName(const std::string& name)
{
    return !name.empty() && name.find_first_of(":[]") == std::string::npos &&
           std::none_of(name.begin(), name.end(), [](char c) { return std::iscntrl(static_cast<unsigned char>(c)); });
}

// The next line without its end; one longer than the longest allowed is cut one character past
// it (and refused), so that a text without line ends is not held whole. False at the end.
bool ReadLine(std::istream& in, std::string& line)
{
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    bool any = false;
    for (int c = buffer->sbumpc(); c != std::char_traits<char>::eof(); c = buffer->sbumpc()) {
        any = true;
        if (c == '\n')
            return true;
        line += char(c);
        if (line.size() > kMaxLineLength)
            return true;
    }
    return any;
}

bool TooLarge(const std::string& file, int line)
{
    return Fail(file, line, "the dialog has more parts and statements than the " + std::to_string(Dlg::kMaxNodes) +
                                " nodes a graph may hold");
}

const char* const kForms = "a statement is \"[part]\", \"SPEAKER: text\", \"choice text -> part\", "
                           "\"goto part\", \"set key\", \"clear key\", \"language name\" or \"database n\", "
                           "and may follow \"if key:\" or \"if not key:\"";

bool ReadStatement(const std::string& file, int number, const std::string& text, Statement& out)
{
    std::string rest = text;
    std::string condition;
    if (After(rest, "if", condition)) {
        const size_t colon = condition.find(':');
        if (colon == std::string::npos)
            return Fail(file, number, "a condition is \"if key:\" or \"if not key:\" before a statement");
        rest = Trim(condition.substr(colon + 1));
        condition = Trim(condition.substr(0, colon));
        std::string negated;
        out.conditionValue = !After(condition, "not", negated);
        out.conditionKey = out.conditionValue ? condition : negated;
        if (!IsName(out.conditionKey))
            return Fail(file, number, "a condition names no key");
        if (rest.empty())
            return Fail(file, number, "a condition is followed by the statement it holds for");
    }
    out.lineNumber = number;
    std::string word;
    if (After(rest, "set", word) || After(rest, "clear", word)) {
        out.kind = rest[0] == 's' ? Statement::Kind::Set : Statement::Kind::Clear;
        out.key = word;
        return IsName(word) ? true : Fail(file, number, "set and clear name a key");
    }
    if (After(rest, "goto", word)) {
        out.kind = Statement::Kind::Goto;
        out.target = word;
        return IsName(word) ? true : Fail(file, number, "goto names a part");
    }
    if (After(rest, "choice", word)) {
        out.kind = Statement::Kind::Choice;
        const size_t arrow = word.rfind("->");
        out.text = Trim(word.substr(0, arrow));
        if (arrow != std::string::npos) {
            out.target = Trim(word.substr(arrow + 2));
            if (!IsName(out.target))
                return Fail(file, number, "a choice leads to a part: \"choice text -> part\"");
        }
        return out.text.empty() ? Fail(file, number, "a choice has a text") : true;
    }
    const size_t colon = rest.find(':');
    if (colon == std::string::npos || rest[0] == '[')
        return Fail(file, number, kForms);
    out.kind = Statement::Kind::Line;
    out.speaker = Trim(rest.substr(0, colon));
    out.text = Trim(rest.substr(colon + 1));
    if (!IsName(out.speaker) || out.text.empty())
        return Fail(file, number, "a line is the speaker, a colon and the text: \"KEEPER: Who goes there?\"");
    return true;
}

// The nodes the writer makes of a part: its start, one for each statement but a choice, and its
// end: nothing after a goto that always jumps, else an exit, or the choices, the wait for the
// pick and an exit, with one node heading each choice's chain.
size_t CountNodes(const Part& part)
{
    size_t choices = 0;
    bool jumped = false;
    for (const Statement& statement : part.statements) {
        choices += statement.kind == Statement::Kind::Choice ? 1 : 0;
        jumped = statement.kind == Statement::Kind::Goto && statement.conditionKey.empty();
    }
    const size_t ending = jumped ? 0 : choices == 0 ? 1 : 3 + choices;
    return 1 + part.statements.size() - choices + ending;
}

// The part a part always goes on to without saying or offering anything on the way and without a
// way out: nothing but sets and clears, then a goto without a condition. -1 for any other part.
int SilentNext(const Part& part, const std::unordered_map<std::string, int>& index)
{
    for (const Statement& statement : part.statements) {
        if (statement.kind == Statement::Kind::Set || statement.kind == Statement::Kind::Clear)
            continue;
        if (statement.kind != Statement::Kind::Goto || !statement.conditionKey.empty())
            return -1;
        const auto found = index.find(Lower(statement.target));
        return found != index.end() ? found->second : -1;
    }
    return -1;
}

// Parts that go round to themselves that way would keep a run going for ever with nothing said:
// false, naming them, for the first such round.
bool CheckRounds(const std::string& file, const Dialog& dialog, const std::unordered_map<std::string, int>& index)
{
    const int count = int(dialog.parts.size());
    std::vector<int> next(size_t(count), -1);
    for (int i = 0; i < count; ++i)
        next[size_t(i)] = SilentNext(dialog.parts[size_t(i)], index);
    // 0: not walked yet; a walk marks what it passes with its own number, so that meeting its
    // own number again is a round, and another's a part already cleared.
    std::vector<int> walk(size_t(count), 0);
    for (int first = 0; first < count; ++first) {
        int at = first;
        while (at >= 0 && walk[size_t(at)] == 0) {
            walk[size_t(at)] = first + 1;
            at = next[size_t(at)];
        }
        if (at < 0 || walk[size_t(at)] != first + 1)
            continue;
        const Part& part = dialog.parts[size_t(at)];
        if (next[size_t(at)] == at) {
            return Fail(file, part.statements.back().lineNumber,
                        "the part \"" + part.name + "\" goes round to itself for ever with nothing said or offered");
        }
        std::string names = "\"" + part.name + "\"";
        int p = next[size_t(at)];
        for (int shown = 1; p != at && shown < 6; p = next[size_t(p)], ++shown)
            names += " -> \"" + dialog.parts[size_t(p)].name + "\"";
        names += std::string(p != at ? " -> ..." : "") + " -> \"" + part.name + "\"";
        return Fail(file, part.statements.back().lineNumber,
                    "the parts " + names + " go round for ever with nothing said or offered");
    }
    return true;
}

// What the graph cannot run: a goto or a choice to a part that is not there, statements after a
// part's choices or after a goto that always jumps, parts that go round for ever with nothing
// said, and more nodes than a graph may hold.
bool Check(const std::string& file, const Dialog& dialog)
{
    std::unordered_map<std::string, int> index;
    size_t records = 0;
    size_t nodes = 0;
    for (const Part& part : dialog.parts) {
        if (!index.emplace(Lower(part.name), int(index.size())).second)
            return Fail(file, part.lineNumber, "there is a part \"" + part.name + "\" before this one");
    }
    for (const Part& part : dialog.parts) {
        bool choices = false;
        bool jumped = false;
        for (const Statement& statement : part.statements) {
            const bool choice = statement.kind == Statement::Kind::Choice;
            if (jumped)
                return Fail(file, statement.lineNumber, "nothing follows a goto without a condition in its part");
            if (choices && !choice)
                return Fail(file, statement.lineNumber, "a part's choices come after its other statements");
            choices = choices || choice;
            jumped = statement.kind == Statement::Kind::Goto && statement.conditionKey.empty();
            if (!statement.target.empty() && index.count(Lower(statement.target)) == 0)
                return Fail(file, statement.lineNumber, "there is no part \"" + statement.target + "\"");
            records += statement.kind == Statement::Kind::Line || choice ? 1 : 0;
        }
        nodes += CountNodes(part);
    }
    if (dialog.parts.empty())
        return Fail(file, 1, "the dialog has no part (\"[name]\")");
    if (records > kMaxRecords)
        return Fail(file, 1, "the dialog has more than 4095 lines and choices");
    if (nodes > size_t(Dlg::kMaxNodes)) {
        return Fail(file, 1, "the dialog makes " + std::to_string(nodes) + " nodes, more than the " +
                                 std::to_string(Dlg::kMaxNodes) + " a graph may hold");
    }
    return CheckRounds(file, dialog, index);
}

const char* KindName(Statement::Kind kind)
{
    switch (kind) {
    case Statement::Kind::Line: return "a line";
    case Statement::Kind::Set: return "a set";
    case Statement::Kind::Clear: return "a clear";
    case Statement::Kind::Goto: return "a goto";
    case Statement::Kind::Choice: return "a choice";
    }
    return "a statement";
}

std::string Describe(const Statement& statement)
{
    std::string text = KindName(statement.kind);
    if (!statement.key.empty())
        text += " of \"" + statement.key + "\"";
    if (!statement.target.empty())
        text += " to \"" + statement.target + "\"";
    if (!statement.conditionKey.empty())
        text += std::string(" under \"if ") + (statement.conditionValue ? "" : "not ") + statement.conditionKey + ":\"";
    return text;
}

// Whether the two statements do the same, whatever they say.
bool SameDeed(const Statement& a, const Statement& b)
{
    return a.kind == b.kind && a.key == b.key && Lower(a.target) == Lower(b.target) &&
           a.conditionKey == b.conditionKey && (a.conditionKey.empty() || a.conditionValue == b.conditionValue);
}

} // namespace

bool CheckTranslation(const std::string& file, const Dialog& translation, const Dialog& dialog,
                      const std::vector<const Dialog*>& others)
{
    const auto fail = [&file](int line, const std::string& why) {
        std::fprintf(stderr, "zarnres dialog: %s line %d: %s\n", file.c_str(), line, why.c_str());
        return false;
    };
    if (translation.language == dialog.language)
        return fail(translation.languageLine,
                    "a translation names its language (\"language french\"), which is not the dialog's own, " +
                        dialog.language);
    for (const Dialog* other : others) {
        if (other->language == translation.language)
            return fail(translation.languageLine, "there is a translation into " + translation.language + " before this one");
    }
    if (translation.database != 0 && translation.database != dialog.database)
        return fail(1, "a translation keeps the dialog's database (leave \"database\" out of it)");
    const size_t parts = std::min(translation.parts.size(), dialog.parts.size());
    for (size_t p = 0; p < parts; ++p) {
        const Part& mine = translation.parts[p];
        const Part& theirs = dialog.parts[p];
        if (Lower(mine.name) != Lower(theirs.name))
            return fail(mine.lineNumber, "the dialog's part here is \"" + theirs.name + "\"");
        const size_t count = std::min(mine.statements.size(), theirs.statements.size());
        for (size_t s = 0; s < count; ++s) {
            if (!SameDeed(mine.statements[s], theirs.statements[s])) {
                return fail(mine.statements[s].lineNumber,
                            "the dialog has " + Describe(theirs.statements[s]) + " here, not " +
                                Describe(mine.statements[s]) + "; a translation changes only what is said");
            }
        }
        if (mine.statements.size() != theirs.statements.size()) {
            const int line = count < mine.statements.size() ? mine.statements[count].lineNumber : mine.lineNumber;
            return fail(line, "the part \"" + mine.name + "\" has " + std::to_string(theirs.statements.size()) +
                                  " statements in the dialog and " + std::to_string(mine.statements.size()) + " here");
        }
    }
    if (translation.parts.size() != dialog.parts.size()) {
        return fail(1, "the dialog has " + std::to_string(dialog.parts.size()) + " parts and the translation " +
                           std::to_string(translation.parts.size()));
    }
    return true;
}

bool Read(const std::string& file, Dialog& dialog)
{
    std::string whole;
    if (!ReadText("dialog", file, whole))
        return false;
    std::istringstream in(whole);
    std::string raw;
    int number = 0;
    // Each part and statement makes a node at least: the text is not read past what a graph holds.
    size_t made = 0;
    while (ReadLine(in, raw)) {
        ++number;
        if (raw.size() > kMaxLineLength)
            return Fail(file, number, "the line is longer than 4000 characters");
        const std::string text = Trim(raw);
        if (text.empty() || text[0] == '#')
            continue;
        std::string rest;
        if (text.front() == '[') {
            const std::string name = Trim(text.substr(1, text.size() - 1 - (text.back() == ']' ? 1 : 0)));
            if (text.back() != ']' || !IsName(name))
                return Fail(file, number, "a part is a name in square brackets: \"[Door]\"");
            if (++made > size_t(Dlg::kMaxNodes))
                return TooLarge(file, number);
            dialog.parts.push_back(Part{name, {}, number});
        } else if (After(text, "database", rest)) {
            char* end = nullptr;
            const long value = std::strtol(rest.c_str(), &end, 10);
            if (!dialog.parts.empty() || rest.empty() || *end != '\0' || value < 1 || value > 511)
                return Fail(file, number, "\"database n\" (1 to 511) comes before the first part");
            dialog.database = int(value);
        } else if (After(text, "language", rest)) {
            const std::string name = Lower(rest);
            if (!dialog.parts.empty() || LanguageIndexFromName(String(name.c_str())) == 0) {
                return Fail(file, number,
                            "\"language name\" comes before the first part and names one of english, german, "
                            "french, italian, japanese, korean, polish, russian, czech, spanish, portuguese, dutch, "
                            "hungarian, simple chinese and traditional chinese");
            }
            dialog.language = name;
            dialog.languageLine = number;
        } else if (dialog.parts.empty()) {
            return Fail(file, number, "a statement comes after a part (\"[name]\")");
        } else {
            Statement statement;
            if (!ReadStatement(file, number, text, statement))
                return false;
            if (++made > size_t(Dlg::kMaxNodes))
                return TooLarge(file, number);
            dialog.parts.back().statements.push_back(statement);
        }
    }
    return Check(file, dialog);
}

} // namespace dialogtext
