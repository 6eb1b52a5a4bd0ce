"""The includes of the engine's and the platform layer's files, read as the preprocessor reads them.

A file whose every directive is plain (an include of a quoted or bracketed name, #pragma once, and
conditions and definitions that name no __has_include) has its includes found by the search the
compiler makes: a quoted name in the including file's folder first, then in each include folder of
the compile line, a bracketed name in the include folders alone; a path with ".." in it resolves
through the folders it names, as the file system does. Any other file, and every file that
reaches one through its includes, is read by the compiler's own preprocessor (g++ -E -H, with its
room's compile line), so that an include through a macro, under __has_include, as a digraph
(%:include) or split across lines ends where the compiler would take it.

    edges(root, files, flags_of) -> {file: [(line or 0, as written, resolved path or None)]}
"""

import json
import os
import re
import shlex
import subprocess

# Comments go; string and character literals stay (an include names its file in one).
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/|R"(\w*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
PLAIN_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(?:"([^"\n]+)"|<([^>\n]+)>)[ \t]*$')
PLAIN_OTHER = re.compile(r"^[ \t]*#[ \t]*(?:pragma[ \t]+once|(?:if|ifdef|ifndef|elif|elifdef|elifndef|else|endif|"
                         r"define|undef|pragma|error|warning)\b.*)?[ \t]*$")
# What only the preprocessor reads right.
NOT_PLAIN = re.compile(r"__has_include|%:|\?\?=|_Pragma")
DIRECTIVE = re.compile(r"^[ \t]*#", re.M)
TREE_LINE = re.compile(r"^(\.+) (.+)$")


def without_comments(text):
    """The text with its comments blanked (line breaks kept); literals stay as they are."""
    def blank(match):
        piece = match.group(0)
        if piece.startswith(("//", "/*")):
            return re.sub(r"[^\n]", " ", piece)
        return piece
    return COMMENT.sub(blank, text)


def read_plain(path):
    """[(line, name, quoted)] for a file whose directives are all plain, or None when one is not."""
    with open(path, errors="replace") as source:
        text = without_comments(source.read())
    if NOT_PLAIN.search(text):
        return None
    found = []
    lines = text.split("\n")
    for number, line in enumerate(lines, 1):
        if not DIRECTIVE.match(line):
            continue
        if line.rstrip().endswith("\\") and "include" in line:
            return None  # an include split across lines
        include = PLAIN_INCLUDE.match(line)
        if include:
            found.append((number, include.group(1) or include.group(2), include.group(1) is not None))
        elif not PLAIN_OTHER.match(line):
            return None
    return found


def search(path, name, quoted, flags):
    """The file an include names, as the compiler's search finds it; None outside the folders given
    (a system header)."""
    folders = ([os.path.dirname(path)] + flags["iquote"] if quoted else []) + flags["I"] + flags["isystem"]
    for folder in folders:
        candidate = os.path.join(folder, name)
        if os.path.isfile(candidate):
            return os.path.realpath(candidate)
    return None


def preprocessed(path, flags):
    """Reads the file with the compiler's preprocessor: ({file: [resolved include]}, error or None).
    Every file the preprocessor opened gives its own includes, in the order it met them."""
    command = ["g++", "-x", "c++", "-E", "-H", "-o", os.devnull] + flags["command"] + [path]
    run = subprocess.run(command, capture_output=True, text=True)
    opened = {os.path.realpath(path): []}
    stack = [os.path.realpath(path)]
    for line in run.stderr.splitlines():
        entry = TREE_LINE.match(line)
        if not entry:
            continue
        depth, header = len(entry.group(1)), os.path.realpath(entry.group(2))
        del stack[depth:]
        if len(stack) < depth:
            continue
        opened.setdefault(stack[-1], []).append(header)
        opened.setdefault(header, [])
        stack.append(header)
    error = None
    if run.returncode != 0:
        errors = [l for l in run.stderr.splitlines() if "error" in l]
        error = errors[0] if errors else "exit %d" % run.returncode
    return opened, error


def default_flags(root):
    return flags_from(["-I" + os.path.join(root, "engine"), "-I" + os.path.join(root, "platform"), "-std=c++20"])


def flags_from(arguments, directory=None):
    """The parts of a compile line that decide what an include names. forced: the files the line
    includes ahead of every source (-include, a precompiled header's list), as real paths."""
    flags = {"I": [], "isystem": [], "iquote": [], "command": [], "forced": []}
    directory = directory or os.getcwd()
    i = 0
    while i < len(arguments):
        argument = arguments[i]
        for option in ("-isystem", "-iquote", "-I", "-D", "-U", "-include"):
            if argument == option and i + 1 < len(arguments):
                value, i = arguments[i + 1], i + 1
            elif argument.startswith(option) and len(argument) > len(option):
                value = argument[len(option):]
            else:
                continue
            if option in ("-I", "-isystem", "-iquote"):
                value = os.path.join(directory, value)
                flags[option[1:]].append(os.path.realpath(value))
            if option == "-include":
                flags["forced"].append(value)
            flags["command"] += [option, value] if option in ("-isystem", "-iquote", "-include") else [option + value]
            break
        else:
            if argument.startswith("-std="):
                flags["command"].append(argument)
        i += 1
    return flags


def compile_lines(path):
    """{target folder name ("zarn_scene", "zarn_platform"): flags} from compile_commands.json."""
    lines = {}
    if not path or not os.path.exists(path):
        return lines
    for entry in json.load(open(path)):
        arguments = entry.get("arguments") or shlex.split(entry.get("command", ""))
        output = entry.get("output") or next((arguments[k + 1] for k, a in enumerate(arguments[:-1]) if a == "-o"), "")
        target = re.search(r"CMakeFiles/(\w+)\.dir/", output)
        if target and target.group(1) not in lines:
            directory = entry.get("directory")
            flags = flags_from(arguments, directory)
            # A forced include is looked for in the compile's own folder first, then as an include.
            flags["forced"] = [forced_path(name, directory, flags) for name in flags["forced"]]
            lines[target.group(1)] = flags
    return lines


def forced_path(name, directory, flags):
    if directory and os.path.isfile(os.path.join(directory, name)):
        return os.path.realpath(os.path.join(directory, name))
    for folder in flags["I"] + flags["iquote"] + flags["isystem"]:
        if os.path.isfile(os.path.join(folder, name)):
            return os.path.realpath(os.path.join(folder, name))
    return name


def edges(files, flags_of):
    """{file: [(line, as written, resolved path or None)]} for each file (real paths), its includes
    as the preprocessor takes them; a file the preprocessor cannot read gives one entry whose
    resolved path is None and whose text is the error."""
    plain, found = {}, {}
    for path in files:
        plain[path] = read_plain(path)
    # Files that reach one that is not plain are read by the preprocessor too: a macro their own
    # text defines may be what the other's include names.
    resolved = {}
    for path, includes in plain.items():
        if includes is not None:
            resolved[path] = [(line, name, search(path, name, quoted, flags_of(path))) for line, name, quoted in includes]
    reaches = {path for path, includes in plain.items() if includes is None}
    grown = True
    while grown:
        grown = False
        for path, includes in resolved.items():
            if path not in reaches and any(target in reaches for _, _, target in includes):
                reaches.add(path)
                grown = True
    for path in files:
        if path not in reaches:
            found[path] = resolved[path]
    for path in sorted(reaches):
        opened, error = preprocessed(path, flags_of(path))
        if error:
            found[path] = [(0, error, None)]
            continue
        for file, includes in opened.items():
            if file == path or file not in found:
                found[file] = [(0, os.path.relpath(target, os.path.dirname(file)), target) for target in includes]
    return found
