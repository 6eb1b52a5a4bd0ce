#!/usr/bin/env python3
"""The page check's reading of "where to find": a name counts only where a file defines or
declares it as the compiler reads the file, not where a comment, a call, a macro or another
scope mentions it."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_frame_page import code, defines  # noqa: E402

# (case, name, text of the named file, whether the name counts as there)
CASES = [
    ("a member defined out of line", "RenderList::Flush",
     "void RenderList::Flush(Pass pass)\n{\n    Sort();\n}\n", True),
    ("a const member with a trailing return type", "RenderList::ItemLess",
     "auto RenderList::ItemLess(const Item& a, const Item& b) const -> bool { return a < b; }", True),
    ("a constructor with its initialisers", "Holder::Holder",
     "Holder::Holder(int n) : mCount(n) {}", True),
    ("a member declared in its class", "RenderList::Flush",
     "class RenderList {\npublic:\n    void Flush(Pass pass);\n};", True),
    ("a function declared in its namespace", "os::HoldFolderOnce",
     "namespace os {\nOsError HoldFolderOnce(const std::string& host);\n}", True),
    ("a class nested in a namespace", "BesideFrame::Scope",
     "namespace BesideFrame {\nclass Scope {\n    Scope();\n};\n}", True),
    ("a class", "ConsoleListener", "class ConsoleListener {\n    virtual void Hear() = 0;\n};", True),
    ("a free function defined", "ChooseUserDataFolder",
     "std::string ChooseUserDataFolder(const std::string& start, std::string& why)\n{\n    return start;\n}", True),
    ("a free function declared", "DebugOutputString", "void DebugOutputString(const char* text);", True),
    # Not there.
    ("the bare name in a comment", "RenderList::Flush",
     "// Flush sorts the queue by ItemLess.\nvoid RenderList::Draw() {}", False),
    ("the qualified name in a comment", "RenderList::Flush",
     "/* RenderList::Flush() { sorts } */\nvoid RenderList::Draw() {}", False),
    ("the qualified name only called", "GameClock::Advance",
     "void FrameClock::Update()\n{\n    GameClock::Advance(elapsed);\n}", False),
    ("called as a condition", "GameClock::Advance",
     "void Step()\n{\n    if (GameClock::Advance(1)) {\n        Go();\n    }\n}", False),
    ("the bare name of another class's member", "RenderList::Flush",
     "void Queue::Flush() {}\nclass Other {\n    void Flush();\n};", False),
    ("the name in a string", "ConsoleListener", "const char* kText = \"class ConsoleListener {\";", False),
    ("a class only declared ahead", "ConsoleListener", "class ConsoleListener;\nvoid Add(ConsoleListener* l);", False),
    ("a free function only called", "ChooseUserDataFolder",
     "void Mount()\n{\n    auto host = ChooseUserDataFolder(start, why);\n}", False),
    ("a definition inside #if 0", "Sound::PlayUnder", "#if 0\nvoid Sound::PlayUnder(int x) { Go(x); }\n#endif", False),
    ("a definition in a macro's body", "Sound::PlayUnder", "#define OLD void Sound::PlayUnder(int x) { Go(x); }", False),
    ("the same class in another namespace", "Sound::PlayUnder",
     "namespace legacy { class Sound { void PlayUnder(); }; }", False),
    ("a class of the name nested in another", "Sound::PlayUnder",
     "class Music { class Sound { void PlayUnder(); }; };", False),
    ("another class's qualifier before a space", "Sound::PlayUnder", "void Other:: Sound::PlayUnder() { Go(); }", False),
    ("declared in a struct nested in the class", "Sound::PlayUnder",
     "class Sound { struct Impl { void PlayUnder(); }; };", False),
    ("called after else", "Sound::PlayUnder", "class Sound { void X() { if (a) Go(); else PlayUnder(); } };", False),
    ("called after do", "Sound::PlayUnder", "class Sound { void X() { do PlayUnder(); while (a); } };", False),
    ("a friend declaration", "Sound::PlayUnder", "class Sound { friend void PlayUnder(); };", False),
    ("deleted out of line", "Sound::PlayUnder", "void Sound::PlayUnder() = delete;", False),
    ("deleted in the class", "Sound::PlayUnder", "class Sound { void PlayUnder() = delete; };", False),
    ("the other side of #if 0", "Sound::PlayUnder",
     "#if 0\nvoid Old();\n#else\nvoid Sound::PlayUnder(int x) { Go(x); }\n#endif", True),
    ("in the namespace of its folder", "Movie::Publish",
     "namespace movie {\nvoid Movie::Publish() {}\n}", True, ("platform", "movie")),
    ("in a namespace not its folder's", "Movie::Publish",
     "namespace legacy {\nvoid Movie::Publish() {}\n}", False, ("platform", "movie")),
]


def main():
    failures = 0
    for case, name, text, expected, *home in CASES:
        if defines(code(text), name, *home) != expected:
            failures += 1
            print("FAIL %s: %s %s" % (case, name, "not found" if expected else "found"))
    print("%d of %d cases as expected" % (len(CASES) - failures, len(CASES)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
