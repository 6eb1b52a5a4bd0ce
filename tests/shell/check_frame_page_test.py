#!/usr/bin/env python3
"""The page check's reading of "where to find": a name counts only where a file defines or
declares it, not where a comment or a call mentions it."""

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
]


def main():
    failures = 0
    for case, name, text, expected in CASES:
        if defines(code(text), name) != expected:
            failures += 1
            print("FAIL %s: %s %s" % (case, name, "not found" if expected else "found"))
    print("%d of %d cases as expected" % (len(CASES) - failures, len(CASES)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
