#!/usr/bin/env python3
"""Checks that every file the engine creates, replaces, appends to, removes or changes the mode of
is reached from a held folder's descriptor: no call that names a file to open, rename, remove,
make, link or change the mode of (open, openat, fopen, rename, unlink, remove, mkdir, chmod and
their kin, and the file-changing calls of std::filesystem and the C++ streams) appears in the
engine, the platform layer or the program outside the places listed below, each with its reason.
Reads that open by name are calls of the same kind: they belong in the held-folder code too.
Each finding is one line; the exit status is the number of findings (capped).

    check_file_writers.py <source folder>
"""

import os
import re
import sys

ROOTS = ("engine", "platform", "apps")

# The places that may call the system by name, and why. Anything else is a finding.
ALLOWED = {
    "platform/os/HeldFolder.cpp":
        "the held-folder code itself: holds a folder by its name once, then reaches every name from it",
    "platform/os/FileOps.cpp":
        "removes, renames, makes folders and changes modes from a ParentFolder's descriptor",
    "platform/os/AtomicFile.cpp":
        "keeps the old file's mode on the temporary it made from a ParentFolder's descriptor",
    "platform/os/InstanceLock.cpp":
        "makes and replaces the lock from a ParentFolder's descriptor",
    "platform/os/Registry.cpp":
        "opens the registry's lock from a ParentFolder's descriptor",
    "platform/os/KnownFolders.cpp":
        "makes the player's own XDG folders (documents, config, runtime): the roots that are held",
    "platform/os/DocumentOpener.cpp":
        "reads a document the game ships to hand it to the desktop; never writes",
    "platform/audio/SoundFile.cpp":
        "reads a sound file a tool or test names; never writes",
    "platform/audio/CaptureAudioOutput.cpp":
        "the sound capture a developer names in ZARN_AUDIO_CAPTURE, a setting no game reaches",
    "engine/sound/VorbisEncoder.cpp":
        "the encoder program's (tools/talvik) own input and output, named on its command line",
}

NAMED_CALLS = (
    "open", "openat", "openat2", "creat", "fopen", "freopen",
    "rename", "renameat", "renameat2", "unlink", "unlinkat", "remove", "rmdir",
    "mkdir", "mkdirat", "mkfifo", "mknod", "mknodat",
    "chmod", "fchmod", "fchmodat", "lchmod", "truncate",
    "link", "linkat", "symlink", "symlinkat",
)
FILESYSTEM_CALLS = (
    "create_directory", "create_directories", "remove", "remove_all", "rename", "copy", "copy_file",
    "permissions", "resize_file", "create_symlink", "create_directory_symlink", "create_hard_link",
    "last_write_time",
)

CALL = re.compile(r"(?<![\w.>:])(?:(std::|::)?)\b(" + "|".join(NAMED_CALLS) + r")\s*\(")
FILESYSTEM = re.compile(r"\b(?:std::filesystem|fs)::(" + "|".join(FILESYSTEM_CALLS) + r")\s*\(")
STREAM = re.compile(r"\bstd::(?:ofstream|fstream)\b")


def strip(text):
    """The text with comments, strings and character literals blanked, lines kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
        elif c == '"' or c == "'":
            # A raw string: R"delim( ... )delim"
            if c == '"' and i > 0 and text[i - 1] == "R":
                close = text.find("(", i)
                delim = ")" + text[i + 1:close] + '"'
                end = text.find(delim, close)
                end = n if end < 0 else end + len(delim)
                out.append('""' + "\n" * text.count("\n", i, end))
                i = end
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def argument_text(text, start):
    """The text between the parenthesis at start and its match (or the rest of the line)."""
    depth = 0
    for j in range(start, min(len(text), start + 400)):
        if text[j] == "(":
            depth += 1
        elif text[j] == ")":
            depth -= 1
            if depth == 0:
                return text[start + 1:j]
    return text[start + 1:start + 400]


def findings_in(relative, text):
    found = []
    code = strip(text)
    for match in CALL.finditer(code):
        name = match.group(2)
        args = argument_text(code, match.end() - 1)
        # std::remove of <algorithm> moves elements; it names no file.
        if name == "remove" and ("begin(" in args or "end(" in args):
            continue
        # A callable of the file's own that happens to share the name.
        if re.search(r"\bauto\s+" + name + r"\s*=\s*\[", code):
            continue
        line = code.count("\n", 0, match.start()) + 1
        found.append(f"{relative}:{line}: {name}() names a file outside the held-folder code")
    for match in FILESYSTEM.finditer(code):
        line = code.count("\n", 0, match.start()) + 1
        found.append(f"{relative}:{line}: std::filesystem::{match.group(1)}() changes a file by its name")
    for match in STREAM.finditer(code):
        line = code.count("\n", 0, match.start()) + 1
        found.append(f"{relative}:{line}: a C++ file stream writes a file by its name")
    return found


def check(source):
    findings = []
    for root in ROOTS:
        for folder, _, names in os.walk(os.path.join(source, root)):
            for name in sorted(names):
                if not name.endswith((".cpp", ".h", ".c", ".hpp")):
                    continue
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, source).replace(os.sep, "/")
                if relative in ALLOWED:
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    findings += findings_in(relative, f.read())
    for relative in ALLOWED:
        if not os.path.exists(os.path.join(source, relative)):
            findings.append(f"{relative}: listed as allowed, but there is no such file")
    return findings


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    findings = check(argv[1])
    for finding in findings:
        print(finding)
    print(f"{len(findings)} finding(s); {len(ALLOWED)} places may name files to the system")
    return min(len(findings), 100)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
