#!/usr/bin/env python3
"""The file-writer check on tiny trees: each kind of call it must find, and what it must leave."""

import importlib.util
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
    # Every other spelling of an open, a write, a rename, a truncation, a link, a folder, a pipe or a
    # time change by name, and of a read by name.
    ('void f() { FILE* f = fopen64("a", "r"); int fd = open64("a", O_RDONLY); }', 2),
    ('void f() { openat64(d, "a", 0); creat("a", 0600); creat64("a", 0600); freopen64("a", "r", f); }', 4),
    ('void f() { std::filebuf buffer; buffer.open("a", std::ios::in); }', 1),
    ('void f() { std::ifstream in("a"); std::fstream both("a"); std::wofstream w("a"); }', 3),
    ('void f() { std::basic_ifstream<char> in("a"); std::basic_filebuf<char> b; }', 2),
    ('void f() { SDL_RWops* r = SDL_RWFromFile("a", "rb"); gzFile g = gzopen("a", "rb"); }', 2),
    ('void f() { mkfifo("a", 0600); mkfifoat(d, "a", 0600); mknod("a", S_IFIFO, 0); }', 3),
    ('void f() { utimensat(d, "a", times, 0); utime("a", &t); utimes("a", tv); lutimes("a", tv); }', 4),
    ('void f() { truncate("a", 0); truncate64("a", 0); }', 2),
    ('void f() { mkstemp(name); mkdtemp(name); setxattr("a", "user.x", v, 1, 0); }', 3),
    ('void f() { FT_New_Face(lib, "a", 0, &face); avio_open(&io, "a", 1); SDL_LoadFile("a", &n); }', 3),
    ('void f() { posix_spawn_file_actions_addopen(&a, 0, "a", O_RDONLY, 0); FILE* t = tmpfile(); }', 2),
    ('void f() { DIR* d = opendir("a"); for (auto& e : std::filesystem::directory_iterator(p)) {} }', 2),
    ('void f() { syscall(SYS_openat, d, "a", 0); syscall(SYS_renameat2, d, "a", d, "b", 0); }', 2),
    ('void f() { syscall(__NR_open, "a", 0); syscall(__NR_openat, d, "a", 0); }', 2),
    ('void f() { int w = inotify_add_watch(fd, "a", IN_CREATE); open_by_handle_at(m, h, O_RDONLY); }', 2),
    ('void f() { int fd = __open_2("a", O_RDONLY); int g = __openat_2(d, "a", 0); }', 2),
    # Calls through pointers: the function's address taken, or its bare name handed on.
    ('void f() { auto g = &::open; int (*h)(const char*, int, ...) = open; g("a", 0); }', 2),
    ('void f() { Call(unlink); Call(&rename); auto r = std::rename; }', 3),
    # Left alone: member calls, comments, strings, <algorithm>'s remove, a lambda of the same name.
    ('void f() { file.open("a"); stream->open(); directory.RenameFile(a, b); }', 0),
    ('// open("a") and unlink("b") in a comment\n/* mkdir("c") */ void f() {}', 0),
    ('const char* s = "open(a) unlink(b)"; const char c = \'(\';', 0),
    ('void f() { v.erase(std::remove(v.begin(), v.end(), x), v.end()); }', 0),
    ('void f() { auto link = [](int) { return 1; }; link(2); }', 0),
    ('void f() { os::DeleteFile(p); os::RenameFile(a, b, true); }', 0),
    # Values of the file's own that share a name: a parameter, a local, a range, a member.
    ('void f(bool open) { g(open); } void h() { String link; link = x; for (auto& remove : r) k(remove); }', 0),
    ('void f(Node* link) { link->next = 0; Link& l = *link; }', 0),
    # std::filesystem under another name, or brought in unqualified.
    ('namespace files = std::filesystem; void f() { files::remove(p); files::create_hard_link(a, b); }', 2),
    ('using namespace std::filesystem; void f() { create_directory(p); }', 1),
    ('using std::filesystem::rename; void f() { }', 2),
    ('namespace files = std::filesystem; void f() { files::path p; other::remove(p); }', 0),
    # Looks by name: what is at a name, whether it may be reached, where a link leads.
    ('void f() { struct stat st; stat("a", &st); lstat("a", &st); ::access("a", R_OK); }', 3),
    ('void f() { char r[4096]; realpath("a", r); readlink("a", r, 10); fstatat(d, "a", &st, 0); }', 3),
    ('void f() { std::filesystem::exists(p); fs::status(p); fs::weakly_canonical(p, ec); }', 3),
    ('namespace files = std::filesystem; void f() { files::canonical(p); files::is_directory(p); }', 2),
    ('void f() { bool ok = a && access("a", 0); if (x) stat64("a", &st); }', 2),
    # Left alone: a look at an open descriptor's own file; a value of the file's own named access.
    ('void f() { statx(fd, "", AT_EMPTY_PATH, STATX_INO, &st); fstat(fd, &st); }', 0),
    ('void f() { SlotAccess access(system, id); if (!access) return; use(access); }', 0),
    ('void f() { std::filesystem::path p; p.lexically_normal(); p.is_relative(); }', 0),
]


def load_check():
    spec = importlib.util.spec_from_file_location("check_file_writers", CHECK)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def every_spelling():
    """A case for each spelling the check lists: called by name, qualified, through a pointer, and
    as a system call by number; each std::filesystem call; each file stream."""
    check = load_check()
    cases = []
    for name in check.NAMED_CALLS:
        cases.append((f'void f() {{ {name}("a", 0); }}', 1))
        cases.append((f'void f() {{ ::{name}("a", 0); }}', 1))
        cases.append((f'void f() {{ auto p = &{name}; }}', 1))
    for name in check.SYSCALL_NAMES:
        cases.append((f'void f() {{ syscall(SYS_{name}, "a"); }}', 1))
    for name in check.LOOK_CALLS:
        cases.append((f'void f() {{ {name}("a", 0); }}', 1))
        cases.append((f'void f() {{ ::{name}("a", 0); }}', 1))
        cases.append((f'void f() {{ auto p = &{name}; }}', 1))
    for name in check.FILESYSTEM_CALLS + check.FILESYSTEM_LOOKS:
        cases.append((f'void f() {{ std::filesystem::{name}(p); }}', 1))
    for stream in ("ifstream", "ofstream", "fstream", "filebuf", "wifstream", "wofstream", "wfstream",
                   "basic_ifstream<char>", "basic_ofstream<char>", "basic_fstream<char>", "basic_filebuf<char>"):
        cases.append((f'void f() {{ std::{stream} s("a"); }}', 1))
    return cases

# (file, source text, findings expected there): a place the list allows may name files, but only
# PutInPlace.cpp may rename, link or make a folder.
ALLOWED_CASES = [
    ("platform/os/HeldFolder.cpp", 'void g() { open("a", 0); unlink("b"); }', 0),
    ("platform/os/HeldFolder.cpp", 'void g() { renameat(d, "a", d, "b"); mkdirat(d, "c", 0700); }', 2),
    ("platform/os/KnownFolders.cpp", 'void g() { mkdir("/a", 0700); linkat(d, "a", d, "b", 0); }', 2),
    ("platform/os/PutInPlace.cpp", 'void g() { renameat(d, "a", d, "b"); mkdirat(d, "c", 0700); link("a", "b"); }', 0),
    # A place that may open by name may not look by name unless it is listed for that too.
    ("platform/audio/SoundFile.cpp", 'void g() { stat("a", &st); std::filesystem::exists(p); }', 2),
    ("platform/os/KnownFolders.cpp", 'void g() { stat("a", &st); lstat("b", &st); }', 0),
    ("engine/script/ScriptFileAccess.cpp", 'void g() { std::filesystem::weakly_canonical(p, ec); }', 0),
    ("engine/script/ScriptFileAccess.cpp", 'void g() { unlink("a"); }', 1),
]


def run(tree):
    result = subprocess.run([sys.executable, CHECK, tree], capture_output=True, text=True)
    return result.returncode, result.stdout


def allowed_places():
    check = load_check()
    return list(check.ALLOWED) + [place for place in check.LOOKS if place not in check.ALLOWED]


def make_tree(root, text, allowed_text=None):
    # Every allowed place exists, and names files or looks at them as it may (no put).
    check = load_check()
    for allowed in allowed_places():
        usual = ('void g() { open("a", 0); unlink("b"); }\n' if allowed in check.ALLOWED else "") + \
                ('void h() { stat("a", &st); }\n' if allowed in check.LOOKS else "")
        os.makedirs(os.path.dirname(os.path.join(root, allowed)), exist_ok=True)
        with open(os.path.join(root, allowed), "w") as f:
            f.write(allowed_text.get(allowed, usual) if allowed_text else usual)
    os.makedirs(os.path.join(root, "engine/x"), exist_ok=True)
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
    # The many generated cases ask the check in this process, on one tree.
    check = load_check()
    spellings = every_spelling()
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, "")
        for text, expected in spellings:
            with open(os.path.join(root, "engine/x/Case.cpp"), "w") as f:
                f.write(text + "\n")
            found = check.check(root)
            if len(found) != expected:
                failures += 1
                print(f"FAIL: {text!r}: {len(found)} finding(s), expected {expected}\n" + "\n".join(found))
    for place, text, expected in ALLOWED_CASES:
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, "", {place: text})
            code, out = run(root)
            found = sum(1 for line in out.splitlines() if line.startswith(place + ":"))
            if found != expected or code != expected:
                failures += 1
                print(f"FAIL: {place}: {text!r}: {found} finding(s), exit {code}, expected {expected}\n{out}")
    # An allowed place that is gone is a finding: the list names real files only.
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, "")
        os.remove(os.path.join(root, "platform/os/Registry.cpp"))
        code, out = run(root)
        if code != 1 or "platform/os/Registry.cpp: listed as allowed" not in out:
            failures += 1
            print(f"FAIL: a missing allowed place went unreported\n{out}")
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, "")
        os.remove(os.path.join(root, "platform/os/ProcessPaths.cpp"))
        code, out = run(root)
        if code != 1 or "platform/os/ProcessPaths.cpp: listed as allowed" not in out:
            failures += 1
            print(f"FAIL: a missing place that may look went unreported\n{out}")
    total = len(CASES) + len(spellings) + len(ALLOWED_CASES) + 2
    print(f"{total - failures} of {total} cases pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
