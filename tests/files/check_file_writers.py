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
    "platform/os/PutInPlace.cpp":
        "the one place a file takes its name and a folder comes to be: the file synced before, the folder after",
    "platform/os/FileOps.cpp":
        "removes files and folders and changes modes from a ParentFolder's descriptor",
    "platform/os/AtomicFile.cpp":
        "keeps the old file's mode on the temporary it made from a ParentFolder's descriptor",
    "platform/os/OpenTemporaries.cpp":
        "removes, at the process's end, the temporaries of writes not waited for, each from a copy of "
        "its folder's held descriptor taken when the temporary was made",
    "platform/os/InstanceLock.cpp":
        "makes and replaces the lock from a ParentFolder's descriptor",
    "platform/os/Registry.cpp":
        "opens the registry's lock from a ParentFolder's descriptor",
    "platform/os/KnownFolders.cpp":
        "opens the player's own XDG base folders by name, links followed (where they lead is the "
        "player's choice); below them the engine's folders are made one name at a time",
    "platform/os/TextForm.cpp":
        "reads a text a tool names on its command line (a pipe too, as a shell's process substitution "
        "makes), bounded; the engine's own texts come through its file system; never writes",
    "platform/os/DocumentOpener.cpp":
        "reads a document the game ships to hand it to the desktop, and gives the program it starts "
        "/dev/null to read; never writes",
    "platform/audio/SoundFile.cpp":
        "reads a sound file a tool or test names; never writes",
    "platform/audio/CaptureAudioOutput.cpp":
        "the sound capture a developer names in ZARN_AUDIO_CAPTURE, a setting no game reaches",
    "engine/sound/VorbisEncoder.cpp":
        "the encoder program's (tools/talvik) own input and output, named on its command line",
    "engine/app/host/DataFolders.cpp":
        "lists the game's own folders (Pack, its sub-projects, the shipped defaults) where the player "
        "installed the game; the game's files are only read",
    "engine/app/saves/SaveFolderName.cpp":
        "lists the game's own folder for the shipped defaults that name its save folder",
    "engine/render/device/D3DXFontCache.cpp":
        "lists the system's font folders and reads the fonts in them",
    "apps/zarn/main.cpp":
        "lists the folder named on the command line for the game's Pack folder",
    "platform/os/FolderWatcher.cpp":
        "watches a folder the path index already reads, by name but never through a link at its last "
        "name and only if it is a folder (IN_DONT_FOLLOW, IN_ONLYDIR), or a held one through its open "
        "descriptor's own entry; it opens nothing",
}

# The places that may look at what is at a name (stat, access, realpath, readlink and their kin, and
# std::filesystem's status, exists, canonical and the like), and why. Everywhere else a look goes
# through the held-folder code (LookAtName, AccessName), one name at a time from a held folder.
LOOKS = {
    "platform/os/HeldFolder.cpp":
        "the held-folder code itself: below a held folder it looks one name at a time from the held "
        "descriptor; a name outside every held folder (the game's installed files, a tool's) is looked "
        "at as written",
    "platform/os/PutInPlace.cpp":
        "looks at the name it puts a file at, from the folder's descriptor, not following a link",
    "platform/os/AtomicFile.cpp":
        "looks at the name its temporary will replace, from a ParentFolder's descriptor",
    "platform/os/OpenTemporaries.cpp":
        "looks whether a listed temporary is still a plain file, from its folder's held descriptor, not "
        "following a link",
    "platform/os/FileOps.cpp":
        "looks at names from a ParentFolder's descriptor; judges whether a name the game gives lies "
        "in its real folder (it can only refuse: the open that follows is made from a held folder)",
    "platform/os/InstanceLock.cpp":
        "looks at the lock's name from its folder's descriptor",
    "platform/os/Registry.cpp":
        "looks at the registry's names from the config folder's descriptor",
    "platform/os/OwnFiles.cpp":
        "looks at a name from its folder's descriptor to forget the file it was",
    "platform/os/PathIndex.cpp":
        "looks at each name of a folder it lists from the listed folder's own descriptor",
    "platform/os/KnownFolders.cpp":
        "looks at the player's own XDG base folders by name (where they lead is the player's choice)",
    "platform/os/ProcessPaths.cpp":
        "reads where the program itself lies (/proc/self/exe) and looks for the engine's data folder "
        "beside it; changes the working folder a tool's command line names",
    "platform/os/DocumentOpener.cpp":
        "looks along PATH for the desktop's program that opens a document",
    "engine/sound/VorbisEncoder.cpp":
        "the encoder program's (tools/talvik) own input and output, named on its command line",
    "engine/app/host/DataFolders.cpp":
        "looks at the game's own folders where the player installed the game; only read",
    "engine/app/saves/SaveFolderName.cpp":
        "looks at the game's own folder for the shipped defaults that name its save folder",
    "engine/script/ScriptFileAccess.cpp":
        "judges a script's name against the folders scripts may use, above the held folders too; it "
        "can only refuse: the open that follows is made from a held folder",
    "apps/zarn/main.cpp":
        "resolves the game folder named on the command line",
}

# Calls that put a file at a name or bring a folder (or a link, a pipe, a device) into being. They
# go through platform/os/PutInPlace.cpp alone, which syncs what it puts in place: a finding in
# any other file, listed above or not.
PUT_NAMES = (
    "rename", "renameat", "renameat2", "link", "linkat", "symlink", "symlinkat",
    "mkdir", "mkdirat", "mkfifo", "mkfifoat", "mknod", "mknodat",
)
PUT_PLACE = "platform/os/PutInPlace.cpp"

# Calls that open, make, change or remove a file by its name (and their 64-bit and at-forms), and
# those that read a file or a folder by its name.
NAMED_CALLS = PUT_NAMES + (
    "open", "open64", "openat", "openat64", "openat2", "creat", "creat64",
    "fopen", "fopen64", "freopen", "freopen64",
    "unlink", "unlinkat", "remove", "rmdir",
    "chmod", "fchmod", "fchmodat", "lchmod", "chown", "lchown", "fchownat",
    "truncate", "truncate64",
    "utime", "utimes", "utimensat", "futimesat", "lutimes",
    "setxattr", "lsetxattr", "removexattr", "lremovexattr",
    "mkstemp", "mkostemp", "mkstemps", "mkostemps", "mkdtemp", "tmpnam", "tempnam",
    "opendir", "scandir", "ftw", "nftw",
    "SDL_RWFromFile", "SDL_LoadFile", "SDL_LoadBMP", "SDL_SaveBMP", "SDL_LoadWAV", "gzopen", "gzopen64",
    "FT_New_Face", "avio_open", "avio_open2", "posix_spawn_file_actions_addopen", "tmpfile", "tmpfile64",
    "inotify_add_watch", "open_by_handle_at", "name_to_handle_at",
    "__open_2", "__open64_2", "__openat_2", "__openat64_2",
)
# Looks by name: what is at a name, whether it may be reached, where a link leads. A look and an
# open by the same name can meet two different files, so a look is allowed only where LOOKS lists
# it (a place ALLOWED to open may not look by that alone). A look at an open descriptor's own file
# (AT_EMPTY_PATH) names nothing.
LOOK_CALLS = (
    "stat", "stat64", "lstat", "lstat64", "fstatat", "fstatat64", "newfstatat", "statx",
    "access", "faccessat", "faccessat2", "euidaccess", "eaccess",
    "realpath", "canonicalize_file_name", "readlink", "readlinkat",
    "statfs", "statfs64", "statvfs", "statvfs64", "pathconf", "chdir",
    "__xstat", "__lxstat", "__fxstatat", "__xstat64", "__lxstat64", "__fxstatat64",
)
FILESYSTEM_CALLS = (
    "create_directory", "create_directories", "remove", "remove_all", "rename", "copy", "copy_file",
    "permissions", "resize_file", "create_symlink", "create_directory_symlink", "create_hard_link",
    "last_write_time", "directory_iterator", "recursive_directory_iterator",
)
FILESYSTEM_LOOKS = (
    "status", "symlink_status", "exists", "is_regular_file", "is_directory", "is_symlink", "is_empty",
    "is_other", "is_fifo", "is_socket", "is_block_file", "is_character_file", "file_size",
    "hard_link_count", "equivalent", "space", "read_symlink", "canonical", "weakly_canonical",
    "relative", "proximate", "current_path", "temp_directory_path",
)
SYSCALL_NAMES = tuple(name for name in NAMED_CALLS + LOOK_CALLS if name.islower() and not name.startswith("_"))

# A name of one of them, called or not (a call through a pointer takes its address first): not a
# member (".open", "->open"), not another namespace's ("os::Open" is no match; "std::" and "::" are).
NAME = re.compile(r"(?<![\w.>$])(?<!->)((?:std)?::)?\b(" + "|".join(NAMED_CALLS + LOOK_CALLS) + r")\b")
OTHER_SCOPE = re.compile(r"\w::$")
FILESYSTEM_AT = r"::(" + "|".join(FILESYSTEM_CALLS) + r")\b"
FILESYSTEM = re.compile(r"\b(?:std::filesystem|fs)" + FILESYSTEM_AT)
FILESYSTEM_LOOK_AT = r"::(" + "|".join(FILESYSTEM_LOOKS) + r")\b"
FILESYSTEM_LOOK = re.compile(r"\b(?:std::filesystem|fs)" + FILESYSTEM_LOOK_AT)
# Another name for std::filesystem, whose calls are then looked for under it too; and the calls
# brought in unqualified, which the check could no longer tell from the file's own: a finding.
FILESYSTEM_ALIAS = re.compile(r"\bnamespace\s+(\w+)\s*=\s*(?:::)?std::filesystem\s*;")
FILESYSTEM_UNQUALIFIED = re.compile(r"\busing\s+(?:namespace\s+(?:::)?std::filesystem\s*;|(?:::)?std::filesystem::\w+)")
STREAM = re.compile(r"\bstd::(?:basic_)?(?:i|o|w|wi|wo)?(?:fstream|filebuf)\b")
SYSCALL = re.compile(r"\b(?:SYS|__NR)_(" + "|".join(SYSCALL_NAMES) + r")\b")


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


def findings_in(relative, text, allowed, looks=False):
    """Each use of a name that reaches a file by its name; in an allowed file, only the put names
    outside PutInPlace.cpp; and each look by name outside the places that may look."""
    found = []
    code = strip(text)

    def line_of(position):
        return code.count("\n", 0, position) + 1

    known = {}

    def declared(name):
        """Whether the file has a value, parameter, member or callable of its own of that name."""
        if name not in known:
            known[name] = False
            for m in re.finditer(r"\b" + name + r"\s*[=;,)\[{:]", code):
                before = re.search(r"(\w+|>)\s*[*&]*\s*$", code[max(0, m.start() - 64):m.start()])
                if before and m.start() > 0 and code[m.start() - 1] in " \t\n*&" and \
                        before.group(1) not in ("return", "case", "else", "throw", "co_return", "delete"):
                    known[name] = True
                    break
            if not known[name]:
                # A value made by its constructor: "SlotAccess access(system, id);"
                for m in re.finditer(r"\b([A-Za-z_]\w*)(?:<[^<>;()]*>)?\s+" + name + r"\s*\(", code):
                    if m.group(1) not in ("return", "case", "else", "throw", "co_return", "delete", "do", "not",
                                          "and", "or", "co_await", "co_yield", "sizeof", "goto", "struct"):
                        known[name] = True
                        break
        return known[name]

    for match in NAME.finditer(code):
        name = match.group(2)
        start = match.start(2)
        qualifier = match.group(1) or ""
        if not qualifier and OTHER_SCOPE.search(code[max(0, start - 64):start]):
            continue
        look = name in LOOK_CALLS
        if look and looks:
            continue
        if not look and allowed and (name not in PUT_NAMES or relative == PUT_PLACE):
            continue
        after = code[match.end(2):match.end(2) + 400]
        rest = after.lstrip()
        before = code[max(0, match.start() - 16):match.start()].rstrip()
        called = rest.startswith("(")
        # Taken as a value: its address, or the bare name handed on or stored (a call through a
        # pointer later).
        taken = before.endswith("&") or (before.endswith(("=", "(", ",", "return", "?", ":")) and
                                          rest[:1] in (")", ",", ";", ":"))
        if not qualifier and not (called or taken):
            continue
        if not qualifier and declared(name):
            continue
        # std::remove of <algorithm> moves elements; it names no file.
        if name == "remove" and called and ("begin(" in argument_text(rest, 0) or "end(" in argument_text(rest, 0)):
            continue
        if look and called and "AT_EMPTY_PATH" in argument_text(rest, 0):
            continue
        if look:
            found.append(f"{relative}:{line_of(start)}: {name}() looks at a file by its name outside the places "
                         f"that may look")
        elif name in PUT_NAMES:
            found.append(f"{relative}:{line_of(start)}: {name}() puts a file or folder in place outside "
                         f"{PUT_PLACE}, unsynced")
        else:
            found.append(f"{relative}:{line_of(start)}: {name}() reaches a file by its name outside the held-folder code")
    if not looks:
        for match in FILESYSTEM_LOOK.finditer(code):
            found.append(f"{relative}:{line_of(match.start())}: std::filesystem::{match.group(1)} looks at a file "
                         f"by its name")
        for alias in sorted(set(FILESYSTEM_ALIAS.findall(code)) - {"fs"}):
            for match in re.finditer(r"\b" + alias + FILESYSTEM_LOOK_AT, code):
                found.append(f"{relative}:{line_of(match.start())}: std::filesystem::{match.group(1)} looks at a "
                             f"file by its name")
    if allowed:
        return found
    for match in FILESYSTEM.finditer(code):
        found.append(f"{relative}:{line_of(match.start())}: std::filesystem::{match.group(1)} reaches a file by its name")
    for alias in sorted(set(FILESYSTEM_ALIAS.findall(code)) - {"fs"}):
        for match in re.finditer(r"\b" + alias + FILESYSTEM_AT, code):
            found.append(f"{relative}:{line_of(match.start())}: std::filesystem::{match.group(1)} reaches a file by "
                         f"its name")
    for match in FILESYSTEM_UNQUALIFIED.finditer(code):
        found.append(f"{relative}:{line_of(match.start())}: std::filesystem's calls brought in unqualified")
    for match in STREAM.finditer(code):
        found.append(f"{relative}:{line_of(match.start())}: a C++ file stream opens a file by its name")
    for match in SYSCALL.finditer(code):
        found.append(f"{relative}:{line_of(match.start())}: a system call by number reaches a file by its name")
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
                with open(path, encoding="utf-8", errors="replace") as f:
                    findings += findings_in(relative, f.read(), relative in ALLOWED, relative in LOOKS)
    for relative in list(ALLOWED) + [place for place in LOOKS if place not in ALLOWED]:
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
    print(f"{len(findings)} finding(s); {len(ALLOWED)} places may name files to the system, {len(LOOKS)} may "
          f"look at names")
    return min(len(findings), 100)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
