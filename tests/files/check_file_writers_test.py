#!/usr/bin/env python3
"""The file-writer check on tiny trees: each kind of call it must find, and what it must leave."""

import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_file_writers.py")

# (source text in engine/x/Case.cpp, findings expected)
CASES = [
    ('void f() { int fd = open("a", O_RDONLY); }', 1),
    ('void f() { openat(dir, "a", O_RDWR | O_CREAT, 0600); }', 1),
    ('void f() { std::FILE* f = std::fopen("a", "wb"); }', 1),
    ('void f() { rename("a", "b"); renameat(1, "a", 1, "b"); }', 2),
    ('void f() { unlink("a"); unlinkat(d, "a", 0); ::remove("a"); std::remove(name.c_str()); }', 4),
    ('void f() { mkdir("a", 0700); mkdirat(d, "a", 0700); }', 2),
    ('void f() { chmod("a", 0600); fchmod(fd, 0600); }', 2),
    ('void f() { link("a", "b"); symlink("a", "b"); }', 2),
    ('void f() { std::filesystem::create_directories(p); fs::remove_all(p); fs::rename(a, b); }', 3),
    ('void f() { std::filesystem::permissions(p, perms); fs::copy_file(a, b); }', 2),
    ('void f() { std::ofstream out("a"); }', 1),
    # Left alone: member calls, comments, strings, <algorithm>'s remove, a lambda of the same name.
    ('void f() { file.open("a"); stream->open(); directory.RenameFile(a, b); }', 0),
    ('// open("a") and unlink("b") in a comment\n/* mkdir("c") */ void f() {}', 0),
    ('const char* s = "open(a) unlink(b)"; const char c = \'(\';', 0),
    ('void f() { v.erase(std::remove(v.begin(), v.end(), x), v.end()); }', 0),
    ('void f() { auto link = [](int) { return 1; }; link(2); }', 0),
    ('void f() { os::DeleteFile(p); os::RenameFile(a, b, true); }', 0),
]


def run(tree):
    result = subprocess.run([sys.executable, CHECK, tree], capture_output=True, text=True)
    return result.returncode, result.stdout


def make_tree(root, text):
    for folder in ("engine/x", "platform/os", "platform/audio", "engine/sound"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    # Every allowed place exists, and may call what it likes.
    for allowed in ("platform/os/HeldFolder.cpp", "platform/os/FileOps.cpp", "platform/os/AtomicFile.cpp",
                    "platform/os/InstanceLock.cpp", "platform/os/Registry.cpp", "platform/os/KnownFolders.cpp",
                    "platform/os/DocumentOpener.cpp", "platform/audio/SoundFile.cpp",
                    "platform/audio/CaptureAudioOutput.cpp", "engine/sound/VorbisEncoder.cpp"):
        with open(os.path.join(root, allowed), "w") as f:
            f.write('void g() { open("a", 0); unlink("b"); }\n')
    with open(os.path.join(root, "engine/x/Case.cpp"), "w") as f:
        f.write(text + "\n")


def main():
    failures = 0
    for text, expected in CASES:
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, text)
            code, out = run(root)
            found = sum(1 for line in out.splitlines() if line.startswith("engine/x/Case.cpp:"))
            if found != expected or code != expected:
                failures += 1
                print(f"FAIL: {text!r}: {found} finding(s), exit {code}, expected {expected}\n{out}")
    # An allowed place that is gone is a finding: the list names real files only.
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, "")
        os.remove(os.path.join(root, "platform/os/Registry.cpp"))
        code, out = run(root)
        if code != 1 or "platform/os/Registry.cpp: listed as allowed" not in out:
            failures += 1
            print(f"FAIL: a missing allowed place went unreported\n{out}")
    print(f"{len(CASES) + 1 - failures} of {len(CASES) + 1} cases pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
