"""The includes of the engine's and the platform layer's files, as the compiler reads them.

Every entry of compile_commands.json, each with its own line, is run through the compiler's
preprocessor (-E -H -MD, no object made): the tree -H draws gives each file's includes as the
compiler took them (macros, __has_include, digraphs, absolute paths, include folders and
-idirafter), and the dependency list adds what the line itself pulls in ahead of the source
(-include, --include=, -Wp,-include, -imacros, a precompiled header's list), which -H leaves out.
A checked file no entry reaches is run alone with its room's first line. Beside that, a text scan
reads every #include line of every file in every conditional branch, taken here or not (another
platform's), skipping comments and string and raw-string literals.

The preprocessed text of the rooms' files (their own lines, macros expanded) is kept too, for the
declaration check. Runs are kept in a cache keyed by the line (response files opened) and checked
against the content of every file the run opened; the whole cache is dropped when the names of the
files under the root or in an include folder change (a new header may be found first).

    Reader(root, compile_commands, cache, jobs).read(files, want) -> Reading
"""

import hashlib
import json
import os
import re
import shlex
import subprocess
import tempfile
from concurrent.futures import ThreadPoolExecutor

# What the text scan blanks before it looks for includes: comments and raw strings (a tool's or a
# shader's text may hold an include line); other literals stay, an include names its file in one.
LITERALS = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^()\\\s]{0,16})\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                      re.S)
CONTINUED = r"[ \t]*(?:\\\n[ \t]*)*"
TEXT_INCLUDE = re.compile(r"^" + CONTINUED + r"(?:#|%:|\?\?=)" + CONTINUED + r"(include_next|include|import)" +
                          CONTINUED + r'(?:"([^"\n]+)"|<([^>\n]+)>)', re.M)
TREE_LINE = re.compile(r"^(\.+) (.+)$")
# A line of the compiler's complaint: "<file>:<line>:<column>: fatal error: ...", "cc1plus: error: ...".
DIAGNOSTIC = re.compile(r"(?:^|: )(?:fatal )?error: ")
MARKER = re.compile(r'^# (\d+) "((?:[^"\\]|\\.)*)"([ \d]*)$', re.M)
SELF = open(os.path.abspath(__file__), "rb").read()
# Options that take the next argument and say nothing about what a file includes.
DROPPED_WITH_VALUE = ("-o", "-MF", "-MT", "-MQ")
DROPPED = ("-c", "-MD", "-MMD", "-M", "-MM", "-MG", "-MP", "-E", "-S", "-H")


def blank(match):
    piece = match.group(0)
    if piece.startswith(("//", "/*", "R")):
        return re.sub(r"[^\n]", " ", piece)
    return piece


def text_includes(path):
    """[(line, name, quoted)] of every include line of the file, in any branch."""
    try:
        with open(path, errors="replace") as source:
            text = LITERALS.sub(blank, source.read())
    except OSError:
        return []
    found = []
    for match in TEXT_INCLUDE.finditer(text):
        name = match.group(2) or match.group(3)
        found.append((text.count("\n", 0, match.start()) + 1, name, match.group(2) is not None))
    return found


def folders_of(arguments, directory):
    """The include folders of a compile line: quoted ones first, then the rest, in search order."""
    quoted, searched, after = [], [], []
    i = 0
    while i < len(arguments):
        argument = arguments[i]
        for option, into in (("-iquote", quoted), ("-isystem", searched), ("-idirafter", after), ("-I", searched)):
            if argument == option and i + 1 < len(arguments):
                into.append(os.path.realpath(os.path.join(directory, arguments[i + 1])))
                i += 1
                break
            if argument.startswith(option) and len(argument) > len(option):
                into.append(os.path.realpath(os.path.join(directory, argument[len(option):])))
                break
        i += 1
    return quoted, searched + after


def search(path, name, quoted, folders):
    """The file an include names, as the compiler's search finds it; None outside the folders given."""
    own, rest = folders
    candidates = ([os.path.dirname(path)] + own if quoted else []) + rest
    if os.path.isabs(name):
        candidates = [""]
    for folder in candidates:
        candidate = os.path.join(folder, name)
        if os.path.isfile(candidate):
            return os.path.realpath(candidate)
    return None


def expanded_arguments(arguments, directory, depth=0):
    """The line with each @file replaced by the words it holds (response files within, a few deep)."""
    out = []
    for argument in arguments:
        if argument.startswith("@") and depth < 8:
            try:
                with open(os.path.join(directory, argument[1:]), errors="replace") as words:
                    out += expanded_arguments(shlex.split(words.read()), directory, depth + 1)
                continue
            except (OSError, ValueError):
                pass
        out.append(argument)
    return out


class Entry:
    """One compile line: the source, its folder, the line without what makes an object, and the
    library target it builds for (zarn_scene), when the output names one."""

    def __init__(self, file, directory, arguments, target):
        self.file, self.directory, self.arguments, self.target = file, directory, arguments, target


def entries_of(path):
    found = []
    if not path or not os.path.exists(path):
        return found
    for entry in json.load(open(path)):
        arguments = entry.get("arguments") or shlex.split(entry.get("command", ""))
        directory = entry.get("directory") or os.getcwd()
        file = os.path.realpath(os.path.join(directory, entry["file"]))
        output = entry.get("output") or next((arguments[k + 1] for k, a in enumerate(arguments[:-1]) if a == "-o"), "")
        target = re.search(r"CMakeFiles/(\w+)\.dir/", output)
        kept, i = [arguments[0]], 1
        while i < len(arguments):
            argument = arguments[i]
            if argument in DROPPED_WITH_VALUE:
                i += 2
                continue
            if argument in DROPPED or os.path.realpath(os.path.join(directory, argument)) == file:
                i += 1
                continue
            kept.append(argument)
            i += 1
        found.append(Entry(file, directory, kept, target.group(1) if target else None))
    return found


class Reading:
    """What the read found. edges: {file: [(line or 0, as written, real path or None)]}; pieces:
    {file: its preprocessed text, line numbers kept}; mains: {main file of a compile line: its
    target}; errors: {file: the preprocessor's complaint}."""

    def __init__(self):
        self.edges, self.pieces, self.mains, self.errors = {}, {}, {}, {}
        self.forced = set()  # (main file, file its compile line pulls in ahead of it)

    def add(self, parent, entry):
        listed = self.edges.setdefault(parent, [])
        if entry[2] is None or all(entry[2] != known[2] for known in listed):
            listed.append(entry)


class Reader:
    def __init__(self, root, compile_commands=None, cache=None, jobs=None):
        self.root = os.path.realpath(root)
        self.entries = entries_of(compile_commands)
        self.cache_path = cache
        # Two at once by default: the check runs beside the other tests.
        self.jobs = jobs or int(os.environ.get("ZARN_LAYER_JOBS", "0")) or max(1, min(2, len(os.sched_getaffinity(0))))
        self.hashes = {}
        first = {}
        for entry in self.entries:
            first.setdefault(entry.target, entry)
        self.first = first
        self.fallback = Entry(None, self.root, ["c++", "-I" + os.path.join(self.root, "engine"),
                                                "-I" + os.path.join(self.root, "platform"), "-std=c++20",
                                                "-Wall", "-Werror"], None)

    def file_hash(self, path):
        if path not in self.hashes:
            try:
                with open(path, "rb") as source:
                    self.hashes[path] = hashlib.sha1(source.read()).hexdigest()
            except OSError:
                self.hashes[path] = None
        return self.hashes[path]

    def run(self, arguments, directory, file, want, listing=False):
        """Preprocesses one file: (tree edges, files opened, files the tree does not show or that sit
        under the root, pieces, error)."""
        with tempfile.TemporaryDirectory() as folder:
            deps = os.path.join(folder, "deps")
            # No warning stops a read: a header read alone warns of its #pragma once, under -Werror.
            arguments = arguments + ["-w"]
            command = arguments + ["-E", "-H", "-MD", "-MF", deps, "-o", "-", file]
            if listing:
                command = arguments + ["-M", "-MG", "-H", "-MF", deps, "-o", os.devnull, file]
            try:
                ran = subprocess.run(command, cwd=directory, capture_output=True, text=True, errors="replace")
            except OSError as error:
                return {}, [], [], {}, str(error)
            opened = []
            if os.path.exists(deps):
                words = re.split(r"(?<!\\)\s+", open(deps, errors="replace").read().replace("\\\n", " "))
                opened = [os.path.realpath(os.path.join(directory, w.replace("\\ ", " ")))
                          for w in words[1:] if w and w != "\\"]
        tree, stack = {}, [file]
        for line in ran.stderr.splitlines():
            entry = TREE_LINE.match(line)
            if not entry:
                continue
            depth, header = len(entry.group(1)), os.path.realpath(os.path.join(directory, entry.group(2)))
            del stack[depth:]
            if len(stack) < depth:
                continue
            tree.setdefault(stack[-1], []).append(header)
            stack.append(header)
        # Only the chains that come back under the root matter; the system's own headers go.
        keeps = {}

        def keep(path):
            if path not in keeps:
                keeps[path] = False
                keeps[path] = self.inside(path) or any([keep(child) for child in tree.get(path, ())])
            return keeps[path]
        for parent in list(tree):
            keep(parent)
        tree = {parent: [child for child in children if keep(child)] for parent, children in tree.items()}
        tree = {parent: children for parent, children in tree.items() if children}
        forced = [path for path in opened if self.inside(path) or path not in keeps]
        error = None
        if ran.returncode != 0:
            # The compiler's own complaint, not a line of the include tree that names a file "error".
            errors = [l for l in ran.stderr.splitlines() if DIAGNOSTIC.search(l) and not TREE_LINE.match(l)]
            error = errors[0] if errors else "exit %d" % ran.returncode
        return tree, opened, forced, {} if listing else self.pieces_of(ran.stdout, directory, want), error

    def pieces_of(self, text, directory, want):
        """{file: [(first line, text)]} of the wanted files' own lines in preprocessed text.

        Text is credited to the file the preprocessor was reading, by the markers' entering and
        leaving flags, never by the name a marker gives: a #line directive renames what follows
        ("<made>", another room's header) and renumbers it, but it is still the file's own text.
        Its lines are counted from the file's real ones. A file entered again (an .inc included
        twice) counts once."""
        pieces, real = {}, {}
        stack = []  # [path or None, real line of the next text, marked line of it, marked name, any text yet]
        entered = set()

        def resolved(name):
            if name not in real:
                path = os.path.realpath(os.path.join(directory, name.replace('\\"', '"').replace("\\\\", "\\")))
                real[name] = path if not name.startswith("<") and want(path) else None
            return real[name]
        markers = list(MARKER.finditer(text))
        for k, marker in enumerate(markers):
            line, name, flags = int(marker.group(1)), marker.group(2), marker.group(3).split()
            if "1" in flags or not stack:
                path = resolved(name)
                again = path is not None and path in entered and "1" in flags
                if path is not None:
                    entered.add(path)
                stack.append([None if again else path, line, line, name, False])
            elif "2" in flags:
                if len(stack) > 1:
                    stack.pop()
                level = stack[-1]
                level[1] += max(0, line - level[2])
                level[2] = line
            else:
                level = stack[-1]
                if not level[4] and len(stack) == 1:
                    level[1] = level[2] = line  # the main file's first lines: <built-in>, <command-line>
                elif name == level[3]:
                    level[1] += max(0, line - level[2])  # blank lines the marker stands for
                    level[2] = line
                else:
                    level[1] += 1  # a #line directive: one line of the file
                    level[2] = line
                level[3] = name
            level = stack[-1]
            end = markers[k + 1].start() if k + 1 < len(markers) else len(text)
            piece = text[marker.end() + 1:end]
            first = level[1]
            level[1] += piece.count("\n")
            level[2] += piece.count("\n")
            if piece.strip():
                level[4] = True
                if level[0] is not None:
                    pieces.setdefault(level[0], []).append((first, piece))
        return pieces

    def key(self, arguments, directory, file):
        # A response file's words are the line's as much as the words written out.
        return hashlib.sha1(json.dumps([expanded_arguments(arguments, directory), directory, file,
                                        hashlib.sha1(SELF).hexdigest()]).encode()).hexdigest()

    def salt(self):
        """A digest of the name of every file under the root and in every include folder a compile
        line names (and the folder of each line's source): a file added, taken away or renamed may
        be found where another was before (a header earlier in the search), which no kept run's
        list of files it opened can show. The contents are checked run by run."""
        folders = {self.root}
        for entry in self.entries:
            quoted, rest = folders_of(expanded_arguments(entry.arguments, entry.directory), entry.directory)
            folders.update(quoted + rest)
            folders.add(os.path.dirname(entry.file))
        skipped = {os.path.realpath(self.cache_path), os.path.realpath(self.cache_path + ".new")} \
            if self.cache_path else set()
        names = []
        for folder in sorted(folders):
            for dirpath, dirnames, filenames in os.walk(folder):
                # Version control, Python's own caches, and build trees (but where a line names them).
                dirnames[:] = sorted(d for d in dirnames if d not in (".git", "__pycache__") and (
                    os.path.join(dirpath, d) in folders or
                    not os.path.exists(os.path.join(dirpath, d, "CMakeCache.txt"))))
                names += [os.path.join(dirpath, name) for name in filenames
                          if os.path.join(dirpath, name) not in skipped]
        return hashlib.sha1("\n".join(sorted(set(names))).encode()).hexdigest()

    def read(self, files, want, place=None):
        """Reads every compile line, then each of files no line reached, then the text of every
        file the reads reached under the root and of files. want(path): whether a file's
        preprocessed text is kept."""
        cache = {}
        salt = self.salt() if self.cache_path else None
        if self.cache_path and os.path.exists(self.cache_path):
            try:
                with open(self.cache_path) as kept:
                    stored = json.load(kept)
                if stored.get("salt") != salt:
                    stored = {"runs": {}, "pieces": {}}
                # A header's text is the same in most lines that read it: the cache holds it once.
                for key, result in stored["runs"].items():
                    result["pieces"] = {path: stored["pieces"][digest] for path, digest in result["pieces"].items()}
                    cache[key] = result
            except (ValueError, KeyError, TypeError):
                cache = {}
        fresh, lone = {}, []
        reading = Reading()
        runs = [(e.arguments, e.directory, e.file) for e in self.entries if os.path.exists(e.file)]
        for e in self.entries:
            reading.mains[e.file] = e.target

        def one(run):
            arguments, directory, file = run
            key = self.key(arguments, directory, file)
            kept = cache.get(key)
            if kept and all(self.file_hash(path) == sha for path, sha in kept["deps"].items()):
                return key, kept
            tree, opened, forced, pieces, error = self.run(arguments, directory, file, want)
            if error and "No such file" in error and run in lone:
                # A file no compile line reaches may name a header only its own platform has: the
                # dependency listing reads on past it, taking a missing header as one made later.
                tree, opened, forced, pieces, error = self.run(arguments, directory, file, want, listing=True)
            return key, {"deps": {path: self.file_hash(path) for path in set(opened) | {file}},
                         "tree": tree, "opened": forced, "pieces": pieces, "error": error}

        def gather(results):
            for key, result in results:
                fresh[key] = result
                yield result

        def take(result, file):
            if result["error"]:
                reading.errors[file] = result["error"]
                return
            shown = {file}
            for parent, children in result["tree"].items():
                for child in children:
                    shown.add(child)
                    reading.add(parent, (0, None, child))
            # What -H leaves out was pulled in by the line itself, ahead of the source.
            for path in result["opened"]:
                if path not in shown and path != file:
                    reading.add(file, (0, None, path))
                    reading.forced.add((file, path))
            for path, pieces in result["pieces"].items():
                if path not in reading.pieces:
                    reading.pieces[path] = pieces

        with ThreadPoolExecutor(self.jobs) as pool:
            results = list(gather(pool.map(one, runs)))
        for (arguments, directory, file), result in zip(runs, results):
            take(result, file)
        reached = set(reading.edges) | {t for listed in reading.edges.values() for _, _, t in listed}
        reached |= {file for _, _, file in runs}
        alone = [path for path in files if path not in reached]
        lone_runs = lone
        for path in alone:
            entry = self.entry_for(path, place)
            lone_runs.append((entry.arguments + ["-x", "c++"], entry.directory, path))
        with ThreadPoolExecutor(self.jobs) as pool:
            results = list(gather(pool.map(one, lone_runs)))
        for (arguments, directory, file), result in zip(lone_runs, results):
            take(result, file)
        if self.cache_path:
            try:
                runs, texts = {}, {}
                for key, result in fresh.items():
                    digests = {}
                    for path, pieces in result["pieces"].items():
                        digest = hashlib.sha1(json.dumps(pieces).encode()).hexdigest()
                        texts[digest] = pieces
                        digests[path] = digest
                    runs[key] = dict(result, pieces=digests)
                with open(self.cache_path + ".new", "w") as out:
                    json.dump({"salt": salt, "runs": runs, "pieces": texts}, out)
                os.replace(self.cache_path + ".new", self.cache_path)
            except OSError:
                pass
        # Written names and line numbers, and the branches this platform does not take, from the text.
        scanned = set()
        queue = list(files) + [path for path in reading.edges if self.inside(path)]
        while queue:
            path = queue.pop()
            if path in scanned or not self.inside(path) or not os.path.isfile(path):
                continue
            scanned.add(path)
            entry = self.entry_for(path, place)
            folders = folders_of(expanded_arguments(entry.arguments, entry.directory), entry.directory)
            listed = reading.edges.setdefault(path, [])
            for line, name, quoted in text_includes(path):
                target = search(path, name, quoted, folders)
                known = next((k for k, e in enumerate(listed) if e[2] is not None and e[2] == target), None)
                if known is not None:
                    if listed[known][1] is None:
                        listed[known] = (line, name, target)
                elif target is not None:
                    listed.append((line, name, target))
                    queue.append(target)
        for path, listed in reading.edges.items():
            reading.edges[path] = [(line, name if name is not None else os.path.relpath(target, os.path.dirname(path)),
                                    target) for line, name, target in listed]
        reading.pieces = {path: joined(pieces) for path, pieces in reading.pieces.items()}
        return reading

    def entry_for(self, path, place):
        """The compile line a file read alone is read with: its target's first, or a plain one."""
        for target in (place(path) if place else []):
            if target in self.first:
                return self.first[target]
        return self.fallback

    def inside(self, path):
        return not os.path.relpath(path, self.root).startswith("..")


def joined(pieces):
    """The pieces of one file's preprocessed text set at their own lines."""
    out, line = [], 1
    for first, text in pieces:
        out.append("\n" * max(0, first - line))  # a renumbered piece that runs back goes on where it is
        line = max(line, first) + text.count("\n")
        out.append(text)
    return "".join(out)
