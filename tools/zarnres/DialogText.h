#pragma once
// The plain text a game's author writes a dialog in, read into its parts. One statement a line:
//
//   # a comment (a line that begins with "#")
//   language french           the language of its lines and choices (default: english)
//   database 12               the number of the dialog's own language database (1 to 511); two
//                             dialogs of one game need different ones (default: from the name)
//   [Door]                    a part; a run starts at the first one, or at the part it names
//   KEEPER: Who goes there?   a line the speaker says
//   set Met Keeper            the game-logic key becomes true ("clear Met Keeper": false)
//   goto Farewell             the run goes on at another part
//   choice A friend -> Friend a choice, offered once the part's lines are done; picked, the run
//                             goes on at the part named (without "-> part" the dialog ends)
//   if Met Keeper: ...        the statement counts only while the key is true; "if not Key:"
//                             while it is not
//
// The choices of a part come after its other statements, and nothing follows a goto that has no
// condition. A translation is the same dialog in another language: the same parts and statements
// in the same order, with what is said (and who says it) and the choices' texts in its language.

#include <string>
#include <vector>

namespace dialogtext {

struct Statement {
    enum class Kind { Line, Set, Clear, Goto, Choice };
    Kind kind = Kind::Line;
    std::string speaker;  // a line's
    std::string text;     // a line's or a choice's
    std::string key;      // a set's or a clear's
    std::string target;   // the part a goto or a choice leads to (empty: a choice that ends)
    std::string conditionKey;  // empty: always
    bool conditionValue = true;
    int lineNumber = 0;
};

struct Part {
    std::string name;
    std::vector<Statement> statements;
    int lineNumber = 0;
};

struct Dialog {
    int database = 0;  // 0: none given
    std::string language = "english";
    int languageLine = 1;  // where the text names it
    std::vector<Part> parts;
};

// Reads the file; false with one line on stderr ("zarnres dialog: <file> line <n>: <why>").
bool Read(const std::string& file, Dialog& dialog);

// Whether the translation (read from its file) is the dialog in another language; false with one
// line naming the translation's file and line where it differs.
bool CheckTranslation(const std::string& file, const Dialog& translation, const Dialog& dialog,
                      const std::vector<const Dialog*>& others);

} // namespace dialogtext
