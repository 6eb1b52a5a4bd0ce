#!/usr/bin/env python3
"""Lists every file of the engine, the platform layer, the programs and the tools that opens a file
with the C or C++ library's own calls (fopen, an ifstream, open) rather than through the engine's
file system, and fails on any that is not named below: a text is read only by the one reader of
texts (platform/os/TextForm.cpp), which takes every form an editor saves and refuses the rest in
the same words, and every other such read is of something that is no author's text, said here. A
file named below that no longer opens anything fails too, so that the list stays true. The
engine's own file system reads game data; its texts, the scripts and what a script reads as text,
go through the same reader (engine/script/ScriptLoader.cpp, GetTextFileContents), which is
checked as well, as is the settings store (registry.cfg), which an installer may write.

    check_text_readers.py <source folder>
"""

import os
import re
import sys

FOLDERS = ("engine", "platform", "apps", "tools")
OPENS = re.compile(r"std::ifstream|std::fstream\b|\bfopen\(|\bfdopen\(|(?<![\w.>:])open\(|\bopenat\(|\bmmap\(")
WRITES = re.compile(r"ofstream|\"[wa]b?\+?\"|O_WRONLY|O_CREAT")

# What each file opens, when it is no author's text.
NOT_TEXT = {
    "engine/script/ScriptSandbox.cpp": "the files a script opens itself (io.open): their bytes are the script's",
    "engine/sound/VorbisEncoder.cpp": "WAV sounds",
    "platform/audio/SoundFile.cpp": "sounds",
    "platform/os/DocumentOpener.cpp": "a document handed to the desktop, checked, never read",
    "platform/os/TextForm.cpp": "the one reader of texts",
    "platform/os/FileOps.cpp": "files copied and compared as bytes",
    "platform/os/PutInPlace.cpp": "the file a copy is made from, read as bytes to be put in place",
    "platform/os/HeldFolder.cpp": "folders held open, and files opened under them for the engine's file layer",
    "platform/os/InstanceLock.cpp": "the lock file",
    "platform/os/KnownFolders.cpp": "the desktop's own list of the user's folders, which its tools write",
    "tools/piccompare/piccompare.cpp": "pictures",
    "tools/windowpicture/windowpicture.cpp": "pictures",
    "tools/zarnres/BitmapFont.cpp": "a font file, whose opening is tried before FreeType reads it",
    "tools/zarnres/SoundWriter.cpp": "WAV sounds",
}

# The readers that take their text through the one reader, by the call they make.
THROUGH_THE_READER = {
    "engine/script/ScriptLoader.cpp": "os::DecodeText",
    "engine/app/host/GameScriptFunctions.cpp": "os::DecodeText",
    "platform/os/Registry.cpp": "DecodeText",
    "tools/zarnres/WriterArguments.h": "os::ReadTextFile",
    "tools/zarnfxc/zarnfxc.cpp": "os::ReadTextFile",
    "tools/scriptref/scriptref.cpp": "os::ReadTextFile",
}


def strip_comment(line):
    at = line.find("//")
    return line if at < 0 else line[:at]


def main():
    root = sys.argv[1]
    findings = []
    opening = set()
    for folder in FOLDERS:
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith((".cpp", ".h", ".c")):
                    continue
                path = os.path.join(base, name)
                relative = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        code = strip_comment(line)
                        if OPENS.search(code) and not WRITES.search(code):
                            opening.add(relative)
                            if relative not in NOT_TEXT:
                                findings.append(f"{relative}:{number}: opens a file itself; a text is read "
                                                f"through os::ReadTextFile, anything else is named in "
                                                f"check_text_readers.py: {code.strip()}")
    for relative in sorted(set(NOT_TEXT) - opening):
        findings.append(f"{relative}: named in check_text_readers.py but opens no file: take it off")
    for relative, call in THROUGH_THE_READER.items():
        with open(os.path.join(root, relative), encoding="utf-8") as source:
            if call not in source.read():
                findings.append(f"{relative}: reads its text without {call}")
    for finding in findings:
        print(finding)
    return min(len(findings), 100)


if __name__ == "__main__":
    sys.exit(main())
