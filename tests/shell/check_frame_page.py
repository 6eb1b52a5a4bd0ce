#!/usr/bin/env python3
"""Holds docs/architecture.md to the code it describes: the frame's steps in the order
GameEngine::Loop reports them, every class derived from Periodic, every folder of the rooms and of
the platform layer, every file name that two folders use, and the "where to find" answers (WHERE). Each finding is one line; the exit
status is the number of findings (capped).

    check_frame_page.py <source folder>
"""

import os
import re
import sys

LOOP = "engine/shell/GameEngineLoop.cpp"
PAGE = "docs/architecture.md"
STEP = re.compile(r'(?:RunStep|StepProbe::Report)\(\s*"([^"]+)"')
# The questions "Where to find" answers, each with the names its answer must give: files that must
# be there, and functions that must be defined or declared in one of the files the answer names.
WHERE = [
    ("A script function bound", ["ScriptRegistration", "engine/script/ScriptRegistration.h", "ScriptManager"]),
    ("A save written", ["SaveGameFile::WriteSave", "engine/resources/SaveGameWrite.cpp"]),
    ("A line's voice started", ["Sound::PlayUnder", "engine/sound/Sound.h", "Subtitle::StartVoicesNow"]),
    ("A movie's sound fed", ["MovieSoundRelay", "platform/movie/MovieSoundRelay.h", "Movie::Publish",
                             "platform/movie/Movie.cpp", "MovieSoundRelay::HandOver", "MovieSoundSink::Write",
                             "engine/app/movies/MovieSoundSink.cpp", "MovieSoundRelay::Feed"]),
    ("A write refused", ["DirectoryWin32::RefusesWrite", "engine/meta/DirectoryWin32.cpp", "BesideFrame::Scope"]),
    ("`_boot.lua` run", ["GameEngine::Main", "engine/shell/GameEngineStartup.cpp", "ScriptFrame::QueueScript",
                         "ScriptFrame::Update"]),
    ("The user-data folder held", ["GameEngineState::MountUserDirectory", "engine/app/host/DataFolders.cpp",
                                   "ChooseUserDataFolder", "os::HoldFolderOnce", "platform/os/HeldFolder.h"]),
    ("The frame's time taken", ["FrameClock::UpdateFrameTime", "engine/app/FrameClock.cpp", "GameClock::Advance"]),
    ("Console lines", ["ConsoleLine", "engine/foundation/ConsoleLine.h", "ConsoleBase",
                       "engine/foundation/ConsoleBase.h", "ConsoleListener", "DebugOutputString",
                       "engine/foundation/DebugOutput.h"]),
    ("Draws sorted", ["RenderList::Flush", "engine/render/lists/RenderList.cpp", "RenderList::ItemLess"]),
]
PERIODIC = re.compile(r"\b(?:class|struct)\s+((?:\w+::)*\w+)\s*(?:final\s*)?:[^{;]*\bpublic\s+Periodic\b")


def section(page, heading):
    """The text under a heading, to the next heading of its level or above."""
    level = heading.split()[0]
    start = page.find("\n" + heading + "\n")
    if start < 0:
        return ""
    rest = page[start + len(heading) + 2:]
    end = re.search(r"^#{1,%d} " % len(level), rest, re.M)
    return rest[:end.start()] if end else rest


def first_block(text):
    block = re.search(r"```\n(.*?)```", text, re.S)
    return block.group(1).splitlines() if block else []


def namespaces_of(text, position):
    """The namespaces open at a place of a header, outermost first (for a class declared inside one)."""
    names = []
    for opened in re.finditer(r"\bnamespace\s+(\w+)\s*\{|[{}]", text[:position]):
        names.append(opened.group(1) if opened.group(1) else opened.group(0))
        if names[-1] == "}":
            names.pop()
            if names:
                names.pop()
    return [n for n in names if n not in ("{", "}")]


def code(text):
    """The text with comments and the insides of strings and character literals blanked."""
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            out.append(" ")
            i = n if end < 0 else end + 2
        elif text[i] in "\"'":
            j = i + 1
            while j < n and text[j] != text[i] and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i] + " " + text[i])
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def closing(text, at):
    """The index of the bracket that closes the one at text[at]."""
    pair = {"(": ")", "{": "}"}[text[at]]
    depth = 0
    for k in range(at, len(text)):
        depth += text[k] == text[at]
        depth -= text[k] == pair
        if depth == 0:
            return k
    return len(text)


AFTER_PARAMETERS = re.compile(r"\s*(?:(?:const|noexcept|override|final)\b\s*|->\s*[\w:<>,*&\s]+?(?=[{:]))*"
                              r"(?:\{|:[^;{]*\{|=\s*default\b)")
BEFORE_NAME = re.compile(r"[\w>*&]\s*$")


def function_at(text, start, end, declared):
    """Whether the name at text[start:end] opens a function's definition (its parameters, then a
    body) or, where declared, a declaration (a type before it, a semicolon after)."""
    opened = re.compile(r"\s*\(").match(text, end)
    if not opened or re.search(r"(?:\.|->|\breturn)\s*$", text[max(0, start - 16):start]):
        return False
    close = closing(text, opened.end() - 1)
    if AFTER_PARAMETERS.match(text, close + 1):
        return True
    return declared and BEFORE_NAME.search(text[max(0, start - 80):start]) is not None and \
        re.compile(r"\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?;").match(text, close + 1) is not None


def preprocessed(text):
    """Code as the compiler reads it for the question: what `#if 0` keeps out is gone, and so is
    every preprocessor line (a macro's body defines nothing until it is used)."""
    out, skipping = [], []
    lines = text.split("\n")
    k = 0
    while k < len(lines):
        line = lines[k]
        directive = re.match(r"\s*#\s*(\w*)(.*)", line)
        if directive:
            # The directive with its continuation lines.
            count = 1
            while lines[k + count - 1].endswith("\\") and k + count < len(lines):
                count += 1
            word, rest = directive.group(1), directive.group(2).strip()
            if word in ("if", "ifdef", "ifndef"):
                outer = bool(skipping) and skipping[-1][0]
                zero = word == "if" and re.fullmatch(r"0\b.*", rest) is not None
                skipping.append([outer or zero, outer])
            elif word in ("else", "elif") and skipping:
                # The other side of `#if 0` is what the compiler reads; of any other test, both
                # sides are read.
                skipping[-1][0] = skipping[-1][1]
            elif word == "endif" and skipping:
                skipping.pop()
            out.extend([""] * count)
            k += count
            continue
        out.append("" if skipping and skipping[-1][0] else line)
        k += 1
    return "\n".join(out)


class Scopes:
    """What each place of a file lies inside: namespaces and classes by name, and blocks (a
    function's body, an initialiser) where nothing declared is a member of anything."""

    def __init__(self, text):
        self.events = [(0, ())]
        stack, last = [], 0
        for k, c in enumerate(text):
            if c in ";":
                last = k + 1
            elif c == "{":
                head = text[last:k]
                kind = re.search(r"\b(namespace|class|struct|union)\s+(?:\[\[[^\]]*\]\]\s*)?((?:\w+\s*::\s*)*\w+)?"
                                 r"[^;{()=]*$", head)
                if kind and kind.group(1) == "namespace":
                    names = [n.strip() for n in (kind.group(2) or "").split("::") if n.strip()]
                    stack.append(("namespace", tuple(names)))
                elif kind and kind.group(2) and not re.search(r"\benum\b", head):
                    stack.append(("class", (kind.group(2).strip(),)))
                elif re.search(r"\bextern\s*\"\s*\"\s*$", head):
                    stack.append(("namespace", ()))
                else:
                    stack.append(("block", ()))
                self.events.append((k + 1, tuple(stack)))
                last = k + 1
            elif c == "}":
                if stack:
                    stack.pop()
                self.events.append((k, tuple(stack)))
                last = k + 1
        self.positions = [p for p, _ in self.events]

    def at(self, position):
        import bisect
        return self.events[bisect.bisect_right(self.positions, position) - 1][1]


def path_at(scopes, position):
    """The qualified name a declaration at this place gets, or None inside a block."""
    names = []
    for kind, parts in scopes.at(position):
        if kind == "block":
            return None
        names.extend((kind, part) for part in parts)
    return names


def names_match(where, written, wanted, home):
    """Whether the scopes of a place and the qualifier written there give the wanted name; the
    namespace of the code's own folder (home) may be left out of it, as the page leaves it out."""
    full = [part for _, part in where] + written
    if full == wanted:
        return True
    dropped = len(full) - len(wanted)
    return 0 < dropped <= len(where) and full[dropped:] == wanted and \
        all(kind == "namespace" and part in home for kind, part in where[:dropped])


def qualifier_before(text, start):
    """The names written before `::` ahead of the one at text[start] (`a :: b ::` -> [a, b])."""
    names = []
    while True:
        found = re.search(r"(?<![\w:])(\w+)\s*::\s*$", text[:start])
        if not found:
            return names, start
        names.insert(0, found.group(1))
        start = found.start()


def defines(text, name, home=()):
    """Whether code (comments blanked) defines or declares name: a class, struct, enum or alias of
    that name; a function of it with its body; or, inside the class or namespace its qualified name
    gives, its declaration. The file is read as the compiler reads it: what `#if 0` or a macro
    holds does not count, and the classes and namespaces a place lies inside are part of the name
    declared there (a class of the same name inside another, a nested class, a block). A name met
    only in a comment, a call, a friend declaration or a deleted function does not count. The
    namespaces in home (the folder's own) may be left out of the name."""
    text = preprocessed(text)
    wanted = name.split("::")
    *outer, last = wanted
    scopes = Scopes(text)
    # A class, struct, union, enum or alias.
    for found in re.finditer(r"\b(?:class|struct|union|enum(?:\s+class)?)\s+(?:\[\[[^\]]*\]\]\s*)?(%s)\b\s*"
                             r"(?:final\s*)?(?::[^;{]*)?\{|\busing\s+(%s)\s*=" % (re.escape(last), re.escape(last)), text):
        where = path_at(scopes, found.start())
        if where is not None and names_match(where, [last], wanted, home):
            return True
    # A function, defined with its body, or declared where it belongs.
    for found in re.finditer(r"(?<![\w.>~])%s\b" % re.escape(last), text):
        where = path_at(scopes, found.start())
        if where is None:
            continue
        written, begins = qualifier_before(text, found.start())
        if re.search(r"(?:\.|->)\s*$", text[:begins]):
            continue
        statement = text[max(text.rfind(";", 0, begins), text.rfind("{", 0, begins), text.rfind("}", 0, begins)) + 1:begins]
        if re.search(r"\bfriend\b", statement):
            continue
        if not names_match(where, written, outer, home):
            continue
        if function_at(text, found.start(), found.end(), not written):
            return True
    return False


def check(root):
    findings = []
    page = open(os.path.join(root, PAGE)).read()

    loop = open(os.path.join(root, LOOP)).read()
    steps = STEP.findall(loop)
    frame = section(page, "## One frame")
    listed = [re.split(r"\s{2,}", line.strip())[0] for line in first_block(frame)
              if line.strip() and not line.strip().startswith("--")]
    if listed != steps:
        findings.append("%s: the frame is listed as %s, the loop runs %s" % (PAGE, listed, steps))

    periodic = set()
    for dirpath, _, names in os.walk(os.path.join(root, "engine")):
        for name in names:
            if name.endswith(".h"):
                text = open(os.path.join(dirpath, name), errors="replace").read()
                for found in PERIODIC.finditer(text):
                    qualified = "::".join(namespaces_of(text, found.start()) + [found.group(1)])
                    periodic.add(qualified)
    for name in sorted(periodic):
        if "`%s`" % name not in frame:
            findings.append("%s: the frame's periodic classes leave out %s" % (PAGE, name))

    folders = set()
    for top, depth in (("engine", 2), ("platform", 1)):
        for dirpath, dirnames, _ in os.walk(os.path.join(root, top)):
            relative = os.path.relpath(dirpath, root)
            if relative.count(os.sep) >= depth:
                folders.add(relative.replace(os.sep, "/"))
    described = {line.split()[0] for line in first_block(section(page, "## The folders and their jobs")) if line.strip()}
    for folder in sorted(folders - described):
        findings.append("%s: the folder %s is not named with its job" % (PAGE, folder))
    for folder in sorted(described - folders):
        findings.append("%s: names the folder %s, which is not there" % (PAGE, folder))

    where = section(page, "## Where to find")
    answers = re.split(r"^- ", where, flags=re.M)[1:]
    for question, names in WHERE:
        answer = next((a for a in answers if a.startswith(question)), None)
        if answer is None:
            findings.append("%s: \"Where to find\" does not answer: %s" % (PAGE, question))
            continue
        answer = " ".join(answer.split())
        given = re.findall(r"`([^`]+)`", answer)
        paths = [g for g in given if "/" in g]
        for path in paths:
            if not os.path.exists(os.path.join(root, path)):
                findings.append("%s: %s: %s is not there" % (PAGE, question, path))
        # Each file with its folder's names, which may stand as its namespace.
        texts = [(code(open(os.path.join(root, path), errors="replace").read()), tuple(path.split("/")[:-1]))
                 for path in paths if os.path.isfile(os.path.join(root, path))]
        for name in names:
            if name not in given:
                findings.append("%s: %s: the answer does not name %s" % (PAGE, question, name))
            elif "/" not in name and not any(defines(text, name, home) for text, home in texts):
                findings.append("%s: %s: %s is defined or declared in none of the files the answer names" %
                                (PAGE, question, name))

    seen = {}
    for top in ("engine", "platform"):
        for dirpath, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if name.endswith((".h", ".cpp")):
                    seen.setdefault(name, []).append(os.path.relpath(os.path.join(dirpath, name), root))
    twice = section(page, "## Names that appear twice")
    for name, paths in sorted(seen.items()):
        if len(paths) > 1 and "`%s`" % name not in twice and "`%s`" % name.rsplit(".", 1)[0] not in twice:
            findings.append("%s: %s appears twice (%s) and the page does not say which is which" %
                            (PAGE, name, ", ".join(sorted(paths))))
    return findings


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    findings = check(sys.argv[1])
    for finding in findings:
        print(finding)
    print("%d finding(s)" % len(findings))
    return min(len(findings), 100)


if __name__ == "__main__":
    sys.exit(main())
