#!/usr/bin/env python3
"""Checks that the code keeps the engine's rooms in the order the wiring diagram draws them.

The order is the list of rooms in engine/CMakeLists.txt (lowest first, services, the wiring, on
top); the blocks of engine/services/EngineWiring.cpp must come in that order. Then:
  - no file of a room includes a header of a room above it, but for the few kept below; no file of
    the platform layer includes engine code, no file of a folder of engine/ that is no room
    includes a room, and neither includes a file of apps/, tools/, tests/ or bench/. Includes are
    those the compiler's preprocessor takes on every line of compile_commands.json, each with its
    own flags (what the line forces ahead of the source too), and every include line of every
    conditional branch besides (includes.py);
  - no file of a room declares a type that only a room above it defines, but for the few kept
    below: a declared name hides the climb from the include check. Declarations are forward ones
    (class X; struct X; enum class X : int;, attributes or not) and the class names a parameter,
    a member or an alias introduces as it goes (void f(class X*)), read in the source and in the
    text the preprocessor made of it (a declaration a macro writes);
  - no room's library links a room above it, with the same exceptions;
  - a table the wiring fills (a class that names JointWiring its friend: <Room>Joints, scene's
    AgentModuleTable) is read (<Table>::Get) only from the room that declares it;
  - each fill tests/joints/RendererFills.cpp makes for the programs without the wiring is the
    wiring's own fill of that joint, and the room a joint's header names for its fill ("(app)")
    is the room of the function the wiring fills it with;
  - a hook a lower room keeps for the rooms above (a per-type global no table can hold) is written
    only by the rooms named beside it;
  - no program of apps/ or tools/ takes the test programs' stand-ins for the joints (tests/joints/):
    the wiring diagram is the only place the engine and its tools fill a joint.
Given the built libraries (<room>=<path of its archive>, and +<name>=<path> for the libraries below
the rooms: lua and each layer of the platform, platform_<layer>), it also links each room's library whole
with the rooms below it alone: every symbol the room needs that one of those rooms does not define
and a room above it does is a call up that no table shows (symbols no room defines come from the
platform layer and the system). The code a room runs before main (its global constructors and
what they call, as the disassembly shows) calls no function of a room below but those
KEPT_START_CALLS names, and touches no variable of one. And each room's link list (engine/<room>/CMakeLists.txt) must name
exactly the rooms below it whose headers it includes or whose symbols it needs, and exactly the
libraries below the rooms whose symbols it needs (zarn_platform, every layer at once, only when it
needs them all): programs link every library whole, so a list that leaves one out still builds,
until a program links that room alone.
Outside what it judges, one line each:
  - a setter of a lower room called through a function pointer the optimiser cannot see through (volatile);
  - function pointers a room puts in a named section that a lower room walks (no code calls anything);
  - an ifunc resolver, which runs as the program is loaded, before the constructors;
  - what runs after main: functions handed to atexit, global destructors;
  - an include a macro names inside a branch this build does not take (the text scan sees no name).
Each finding is one line; the exit status is the number of findings (capped).

    check_layers.py [--compile-commands <compile_commands.json>] [--cache <file>] <source folder> [<room>=<library>...]
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import includes  # noqa: E402

# Upward dependencies kept on purpose, each with its reason; anything else is a finding.
KEPT_INCLUDES = set()
KEPT_INCLUDES_USED = set()
KEPT_LINKS = set()
# Forward declarations of a type of a room above, kept on purpose: (file, qualified name) -> reason.
KEPT_DECLARATIONS = {
    ("engine/foundation/Joint.h", "JointWiring"):
        "a joint is filled only by the wiring of the rooms' joints, the one friend every table names",
    ("engine/foundation/ContainerInterface.h", "MetaClassDescription"):
        "the container interface's own members name the type descriptions of its keys and elements",
    ("engine/foundation/FunctionBase.h", "MetaClassDescription"):
        "a callback is called with its argument's type description and names the one it takes",
    ("engine/foundation/MetaDescriptionHook.h", "MetaClassDescription"):
        "the hook kept for meta (KEPT_HOOKS) gives the description of a container's element type",
    ("engine/foundation/FoundationJoints.h", "MetaClassDescription"):
        "ContainerKeyToText passes on the key description the container interface gives",
    ("engine/script/ScriptObject.h", "PlaybackController"):
        "WaitForController is given the controller a thread waits for, which the thread keeps counted",
    ("engine/script/ScriptManager.h", "PlaybackController"):
        "YieldUntilControllerEnds hands the waiting functions' controller to WaitForController",
    ("engine/script/ScriptJoints.h", "PlaybackController"):
        "the controller joints count and call back the controller WaitForController keeps",
    ("engine/script/ScriptManager.h", "Scene"):
        "ToScene gives the scene a script argument names, as a counted scene, through ScriptJoints",
    ("engine/script/ScriptJoints.h", "Scene"):
        "the ToScene joint answers the scene the scene room finds for a script argument",
    ("engine/scene/Scene.h", "WalkBoxes"):
        "a scene holds its walk boxes as a locked handle of their type (mhWalkBoxes, SetWalkBoxes)",
    ("engine/animation/AnimOrChore.h", "Chore"):
        "a thing to play holds its chore as a handle of its type (mhChore)",
    ("engine/animation/AnimOrChoreChores.h", "Chore"):
        "the chore half chore registers for a thing to play reads a chore's length",
}
# Hooks a lower room keeps for the rooms above: name -> (room that keeps it, rooms that write it,
# reason). A write is "<name><...>::sGetter =" in a file of another room.
KEPT_HOOKS = {
    # Containers and callbacks name the type description of their element or argument type: one
    # getter per type, so no table of joints can hold it; meta sets it as it describes the type.
    "MetaDescriptionHook": ("foundation", {"meta"}),
}

# Variables of a lower room that a room above fills before main, kept on purpose: demangled name ->
# (the room that fills it, reason).
KEPT_FILLS = {
    "AnimOrChoreChores::spRegistered": (
        "chore", "a thing to play reads a chore's descriptions and length from the record chore registers, "
        "as every room registers its types"),
}
KEPT_FILLS_USED = set()
# Functions of the lower rooms that the code a room runs before main (its global constructors and
# what they call) may call, kept on purpose: demangled name -> reason. Any other call down before
# main is a finding, whatever it is handed (a function, a record of them, an object, a void*): a
# room above that hands itself down as it is made is a way up no table shows.
KEPT_START_CALLS = {
    "ScriptRegistration::ScriptRegistration":
        "each room's script functions are recorded with the script room's table as they are made",
    "ScriptFunctionGroup::ScriptFunctionGroup":
        "each room's group of script functions is made before the functions record themselves in it",
    "GetAgentScriptGroup":
        "an agent's script functions are recorded in the one group script keeps for them",
    "MetaTypeRegistration::MetaTypeRegistration":
        "each room's types are recorded with meta as they are made, and described when meta says",
    "JointTable::JointTable":
        "each table of joints links its record in, with how to tell a filled row, so that start-up "
        "can name an empty one",
    "HandleMixerRecord::HandleMixerRecord":
        "each room's handle types record how their values are mixed as they are made",
    "Periodic::Periodic":
        "a periodic object links itself into foundation's list as it is made; the frame calls it "
        "through its virtual step, as it calls every periodic class",
    "GPoolBase::GPoolBase": "a room's pool of small blocks is a global, made before main",
    "GPoolBase::~GPoolBase": "a room's pool of small blocks is let go of as the program ends",
    "GetHeap": "memory a global takes as it is made comes from foundation's heap",
    "Heap::Alloc": "memory a global takes as it is made comes from foundation's heap",
    "Heap::Free": "memory a global gives back comes back to foundation's heap",
    "String::String": "a global text is made from its literal",
    "Symbol::Symbol": "a global name is made from its literal",
    "TlsPtrBase::TlsPtrBase": "a per-thread pointer is a global, made before main",
    "Timer::ReadCycleCounter": "the script clock notes the counter as the program starts",
}
KEPT_START_CALLS_USED = set()

TABLE_READ = re.compile(r"\b([A-Z]\w*)::Get\(\)")
# A class or struct that names the wiring its friend is a table the wiring fills.
TABLE_CLASS = re.compile(r"^\s*(?:struct|class)\s+(\w+)\b[^;]*$")
TABLE_FRIEND = re.compile(r"^\s*friend\s+struct\s+JointWiring\s*;")
HOOK_WRITE = re.compile(r"\b([A-Z][A-Za-z]*)<.*>::sGetter\s*=[^=]")
SOURCE_SUFFIXES = (".cpp", ".h", ".inl")
# Names C++ sources also go by: such a file in a room is read for its declarations even before
# anything includes it.
OTHER_SOURCE_SUFFIXES = (".cc", ".cxx", ".c", ".hpp", ".hh", ".hxx", ".inc", ".ipp", ".tcc")
HEADER_SUFFIXES = (".h", ".inl")

# What the declaration scan strips first: comments, string and character literals, and
# preprocessor lines (with their continuations), so that a brace in a macro or a text counts not.
STRIPPED = re.compile(r"""//[^\n]*|/\*.*?\*/|R"(\w*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'"""
                      r"""|^[ \t]*#(?:[^\n]*\\\n)*[^\n]*""", re.S | re.M)
NAMESPACE_OPENED = re.compile(r"(?:inline\s+)?namespace\s*([\w:]*)\s*$")
# Attributes a declaration may carry before or after its class key.
ATTRIBUTES = r"(?:alignas\s*\([^)]*\)\s*|\[\[.*?\]\]\s*|__attribute__\s*\(\(.*?\)\)\s*|__declspec\s*\([^)]*\)\s*)*"
TYPE_DEFINED = re.compile(r"^" + ATTRIBUTES + r"(?:template\s*<.*>\s*)?" + ATTRIBUTES +
                          r"(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+" + ATTRIBUTES +
                          r"(\w+)\s*(?:final\s*)?(?::.*)?$", re.S)
# A forward declaration: of a class (templates too) or an opaque enumeration (enum class X;
# enum X : int;).
TYPE_DECLARED = re.compile(r"^" + ATTRIBUTES + r"(?:template\s*<.*>\s*)?" + ATTRIBUTES +
                           r"(?:(?:class|struct|union)\s+" + ATTRIBUTES + r"(\w+)"
                           r"|enum(?:\s+class|\s+struct)?\s+" + ATTRIBUTES + r"(\w+)\s*(?::\s*[\w:\s]+)?)\s*$", re.S)
# A class key in the middle of a declaration names (and, when unknown, declares) the class there:
# void f(class X*), class X* mpX. Not a friend's, and not a qualified name, which must exist.
ELABORATED = re.compile(r"(?<![\w:])(friend\s+)?(?:class|struct|union)\s+" + ATTRIBUTES + r"(\w+)\b(?!\s*::)")
ACCESS = re.compile(r"^(?:(?:public|protected|private)\s*:(?!:)\s*)+")
# A namespace's brace, a class's (its members' class keys declare in the namespace around it), or
# any other (a function's body: what is named there stays there).
CLASS_SCOPE = object()


def rooms_in_order(root):
    text = open(os.path.join(root, "engine", "CMakeLists.txt")).read()
    listed = re.search(r"set\(ZARN_SUBSYSTEMS([^)]*)\)", text)
    if not listed:
        sys.exit("engine/CMakeLists.txt lists no ZARN_SUBSYSTEMS")
    return listed.group(1).split()


# Every file an include reaches, whatever its name (check_includes fills it): a room's file of another
# extension that something includes is its source as much as a header is.
INCLUDED = set()
# The preprocessed text of each room file a compile line read (check_includes fills it): a
# declaration a macro writes shows there as the compiler sees it.
PREPROCESSED = {}


def sources(root, room):
    folder = os.path.join(root, "engine", room)
    for dirpath, _, names in os.walk(folder):
        for name in sorted(names):
            path = os.path.join(dirpath, name)
            if name.endswith(SOURCE_SUFFIXES + OTHER_SOURCE_SUFFIXES) or os.path.realpath(path) in INCLUDED:
                yield path


def blanked(match):
    """A stripped piece becomes blanks with its line breaks kept, so that line numbers hold."""
    return re.sub(r"[^\n]", " ", match.group(0))


def without_template_heads(statement):
    """The statement without its template parameter lists, whose class keys name parameters."""
    while True:
        head = re.search(r"\btemplate\s*<", statement)
        if not head:
            return statement
        depth, end = 0, head.end() - 1
        for end in range(head.end() - 1, len(statement)):
            depth += {"<": 1, ">": -1}.get(statement[end], 0)
            if depth == 0:
                break
        statement = statement[:head.start()] + " " + statement[end + 1:]


def split_top(text, separator):
    """Pieces of text split at separator where no bracket is open."""
    pieces, depth, start = [], 0, 0
    for at, character in enumerate(text):
        depth += {"<": 1, "(": 1, "[": 1, "{": 1, ">": -1, ")": -1, "]": -1, "}": -1}.get(character, 0)
        if character == separator and depth == 0:
            pieces.append(text[start:at])
            start = at + 1
    return pieces + [text[start:]]


TYPE_PARAMETER = re.compile(r"^\s*(?:class|typename)\s*(?:\.\.\.)?\s*\w*\s*$")


def template_parameters(statement):
    """What of the statement's template parameter lists names classes in the namespace around:
    each default argument, and each parameter that is no type parameter (template <class T = class X>,
    template <struct X* P>): a class key there names (and, when unknown, declares) its class, as
    one in a signature does. class T, typename T and a template's template parameter name only
    themselves."""
    named = []
    for head in re.finditer(r"\btemplate\s*<", statement):
        depth, end = 0, head.end() - 1
        for end in range(head.end() - 1, len(statement)):
            depth += {"<": 1, ">": -1}.get(statement[end], 0)
            if depth == 0:
                break
        for parameter in split_top(statement[head.end():end], ","):
            assigned = split_top(parameter, "=")
            if len(assigned) > 1:
                named.append("=".join(assigned[1:]))
            declared = without_template_heads(assigned[0])
            if not TYPE_PARAMETER.match(declared):
                named.append(declared)
    return " ".join(named)


MACRO_DEFINED = re.compile(r"^[ \t]*#[ \t]*define[ \t]+(\w+)\(([^)]*)\)((?:[^\n]*\\\n)*[^\n]*)", re.M)


def macros_of(paths):
    """{name: (parameters, body)} of the function-like macros the files define."""
    found = {}
    for path in paths:
        with open(path, errors="replace") as source:
            for name, parameters, body in MACRO_DEFINED.findall(source.read()):
                found[name] = ([p.strip() for p in parameters.split(",") if p.strip()],
                               " ".join(body.replace("\\\n", " ").split()))
    return found


def expanded(text, macros):
    """text with each use of a macro expanded (a few levels), on one line so that line numbers hold:
    a declaration a macro writes is the file's own."""
    if not macros:
        return text
    use = re.compile(r"\b(%s)\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)" % "|".join(map(re.escape, macros)))

    def one(match):
        parameters, body = macros[match.group(1)]
        arguments = [a.strip() for a in split_top(match.group(2), ",")]
        for parameter, argument in zip(parameters, arguments):
            body = re.sub(r"##\s*\b%s\b|\b%s\b\s*##|\b%s\b" % ((re.escape(parameter),) * 3),
                          lambda _: argument, body)
        return body.replace("##", "")
    for _ in range(3):
        text = use.sub(one, text)
    return text


def spliced(text):
    """The text with each backslash-newline joined, as the compiler joins them first; the line
    breaks taken out go after the joined line, so that the lines after it keep their numbers."""
    out = []
    for line in re.split(r"(?<!\\)\n|(?<=\\\\)\n", text.replace("\r\n", "\n")):
        pieces = line.split("\\\n")
        out.append("".join(pieces) + "\n" * (len(pieces) - 1))
    return "\n".join(out)


DEAD_BRANCH = re.compile(r"^[ \t]*#[ \t]*if[ \t]+(?:0|false)[ \t]*(?://.*|/\*.*)?$")
CONDITIONAL = re.compile(r"^[ \t]*#[ \t]*(if|ifdef|ifndef|elif|else|endif)\b")


def without_dead_branches(text):
    """The text with the lines of each #if 0 branch blanked: what no build compiles (an unmatched
    brace among them) says nothing."""
    lines, depth = text.split("\n"), 0
    for at, line in enumerate(lines):
        if depth == 0:
            if DEAD_BRANCH.match(line):
                depth = 1
                lines[at] = ""
            continue
        kind = CONDITIONAL.match(line)
        kind = kind.group(1) if kind else None
        if kind in ("if", "ifdef", "ifndef"):
            depth += 1
        elif kind == "endif":
            depth -= 1
        elif kind in ("else", "elif") and depth == 1:
            depth = 0  # the other branch is taken: it stays
            lines[at] = ""
            continue
        lines[at] = ""
    return "\n".join(lines)


def declarations(path, macros=None, text=None):
    """The types a file defines and declares at namespace scope, by qualified name.

    Returns (defined, declared): defined is a set of names, declared a list of (line, name).
    Types in an unnamed namespace, forward declarations inside a class, and anything named inside
    a function belong to the file alone and are left out; a class key in a declaration of a
    namespace or a class (void f(class X*);) declares its class in the namespace around it.
    """
    if text is None:
        with open(path, errors="replace") as source:
            text = expanded(STRIPPED.sub(blanked, without_dead_branches(spliced(source.read()))), macros)
    else:
        text = STRIPPED.sub(blanked, text)
    defined, declared = set(), []
    scopes = []  # a namespace name, None for an unnamed one, CLASS_SCOPE, or False for any other brace
    statement_start = 0
    for position, character in enumerate(text):
        if character not in "{};":
            continue
        statement = ACCESS.sub("", " ".join(text[statement_start:position].split()))
        statement_start = position + 1
        at_namespace_scope = all(scope is not False and scope is not CLASS_SCOPE for scope in scopes)
        in_declarations = all(scope is not False for scope in scopes)
        visible = in_declarations and None not in scopes
        prefix = "::".join(scope for scope in scopes if isinstance(scope, str) and scope)
        qualified = lambda name: prefix + "::" + name if prefix else name
        line = lambda: text.count("\n", 0, position) + 1
        if character == "}":
            if scopes:
                scopes.pop()
            continue
        if character == "{":
            opened = NAMESPACE_OPENED.match(statement)
            if opened and at_namespace_scope:
                scopes.append(opened.group(1) or None)
                continue
            if statement == "extern" and at_namespace_scope:
                scopes.append("")  # extern "C" {: the names stay where they were
                continue
            defined_here = TYPE_DEFINED.match(statement)
            if defined_here:
                if visible and at_namespace_scope:
                    defined.add(qualified(defined_here.group(1)))
                if visible:
                    declared += [(line(), qualified(named.group(2))) for named in
                                 ELABORATED.finditer(template_parameters(statement)) if not named.group(1)]
                scopes.append(CLASS_SCOPE)
                continue
            scopes.append(False)
        else:
            declared_here = TYPE_DECLARED.match(statement)
            if declared_here:
                if visible and at_namespace_scope:
                    declared.append((line(), qualified(declared_here.group(1) or declared_here.group(2))))
                statement = template_parameters(statement)
        if not visible:
            continue
        plain = without_template_heads(statement) + " " + template_parameters(statement)
        plain = re.sub(r"\benum\s+(?:class|struct)\b", "enum", plain)
        for named in ELABORATED.finditer(plain):
            if not named.group(1):
                declared.append((line(), qualified(named.group(2))))
    return defined, declared


def check_declarations(root, rooms):
    """Finds forward declarations of types that only a room above the declaring one defines."""
    findings = []
    rank = {room: i for i, room in enumerate(rooms)}
    owners, declared = {}, []
    macros = macros_of([path for room in rooms for path in sources(root, room)] + sorted(INCLUDED))
    for room in rooms:
        for path in sources(root, room):
            defined, found = declarations(path, macros)
            # What the compiler saw of the file, macros expanded, speaks as much as its source.
            seen = PREPROCESSED.get(os.path.realpath(path))
            if seen is not None:
                more_defined, more = declarations(path, None, seen)
                defined |= more_defined
                names = {name for _, name in found}
                found += [(line, name) for line, name in more if name not in names]
            if path.endswith(HEADER_SUFFIXES):
                for name in defined:
                    owners.setdefault(name, set()).add(room)
            declared += [(room, os.path.relpath(path, root), line, name) for line, name in found]
    used = set()
    for room, relative, line, name in declared:
        defining = owners.get(name, set())
        if not defining or min(rank[r] for r in defining) <= rank[room]:
            continue
        if (relative, name) in KEPT_DECLARATIONS:
            used.add((relative, name))
            continue
        above = min(defining, key=rank.get)
        findings.append("%s:%d: %s declares %s, a type of %s, a room above it" % (relative, line, room, name, above))
    for relative, name in sorted(set(KEPT_DECLARATIONS) - used):
        findings.append("kept declaration %s -> %s is gone: take it off the list" % (relative, name))
    return findings


class Archive:
    """What an archive's objects define and need: defined (every global symbol), weak (defined weak,
    so that a strong definition elsewhere takes their place), strong, data (writable variables) and
    needed (from outside itself: undefined, weak undefined included)."""

    def __init__(self, path):
        listed = subprocess.run(["nm", "-g", "-P", path], capture_output=True, text=True)
        if listed.returncode != 0:
            sys.exit("nm cannot read %s: %s" % (path, listed.stderr.strip()))
        self.defined, self.weak, self.strong, self.data, needed = set(), set(), set(), set(), set()
        self.shared = set()
        for line in listed.stdout.splitlines():
            fields = line.split()
            if len(fields) < 2 or line.endswith(":"):
                continue
            kind = fields[1]
            if kind in ("U", "w", "v"):
                needed.add(fields[0])
                continue
            self.defined.add(fields[0])
            if kind == "u":
                # One definition every object that holds it shares (an inline variable).
                self.shared.add(fields[0])
            if kind in ("W", "V"):
                self.weak.add(fields[0])
                self.shared.add(fields[0])
            else:
                self.strong.add(fields[0])
            if kind in ("B", "D", "G", "S", "u"):
                self.data.add(fields[0])
        self.needed = needed - self.defined
        self.path = path


FUNCTION = re.compile(r"^([0-9a-f]+)\s+([lgw ])\s*[w ]?\s*F\s+(\S+)\s+([0-9a-f]+)\s+(?:\.hidden\s+)?(\S+)$")
RELOCATION_SECTION = re.compile(r"^RELOCATION RECORDS FOR \[(\S+)\]:")
RELOCATION = re.compile(r"^([0-9a-f]+)\s+(\S+)\s+(\S+?)(?:([-+])0x([0-9a-f]+))?$")
INIT_NAME = re.compile(r"_GLOBAL__sub_I_|__static_initialization_and_destruction")


def object_calls(path):
    """[(functions, references, at_start, bound)] for each object of the archive: functions {name:
    (section, start, end)}, references {function name: set of symbols or ("section", offset) its code
    refers to}, at_start the entries of its table of start-up functions, bound {name: "l", "g" or "w"}."""
    listed = subprocess.run(["objdump", "-t", "-r", path], capture_output=True, text=True)
    direct = direct_calls(path)
    objects, functions, relocations, section, bound = [], None, None, None, None

    def close():
        if functions is None:
            return
        # A call the assembler settled itself (to a function of the same section) leaves no
        # relocation; the disassembly shows it.
        relocated = {(where, offset) for where, offset, _ in relocations}
        if len(objects) < len(direct):
            relocations.extend((where, at, (target, True)) for where, at, target in direct[len(objects)]
                               if (where, at + 1) not in relocated and target in functions)
        references = {name: set() for name in functions}
        for where, offset, (target, call) in relocations:
            for name, (in_section, start, end) in functions.items():
                if in_section == where and start <= offset < end:
                    references[name].add((target, call))
        # What the loader runs before main besides the constructors' own names: each entry of the
        # object's table of start-up functions (__attribute__((constructor)) among them).
        at_start = [target for where, _, (target, _) in relocations
                    if where.startswith((".init_array", ".ctors", ".preinit_array"))]
        objects.append((functions, references, at_start, bound))

    for line in listed.stdout.splitlines():
        if line.endswith("file format elf64-x86-64"):
            close()
            functions, relocations, section, bound = {}, [], None, {}
            continue
        if functions is None:
            continue
        function = FUNCTION.match(line)
        if function:
            start = int(function.group(1), 16)
            functions[function.group(5)] = (function.group(3), start, start + int(function.group(4), 16))
            bound[function.group(5)] = function.group(2)
            continue
        opened = RELOCATION_SECTION.match(line)
        if opened:
            section = opened.group(1)
            continue
        relocation = RELOCATION.match(line) if section else None
        if relocation:
            target = relocation.group(3)
            if target.startswith("."):
                # A local function or variable: its section and the place the addend points near.
                addend = int(relocation.group(5) or "0", 16) * (-1 if relocation.group(4) == "-" else 1)
                target = (target, addend + 4)
            # A call is followed; a function's address taken (a callback handed over) is not.
            relocations.append((section, int(relocation.group(1), 16), (target, relocation.group(2) == "R_X86_64_PLT32")))
    close()
    return objects


DISASSEMBLED_SECTION = re.compile(r"^Disassembly of section (\S+):$")
DIRECT_CALL = re.compile(r"^\s*([0-9a-f]+):\s+(?:call|jmp)q?\s+[0-9a-f]+ <([^>+]+)>$")


def direct_calls(path):
    """[[(section, address, called function)]] for each object of the archive: the calls and jumps to
    a function's start the disassembly shows."""
    shown = subprocess.run(["objdump", "-d", "--no-show-raw-insn", path], capture_output=True, text=True)
    objects, section = [], None
    for line in shown.stdout.splitlines():
        if line.endswith("file format elf64-x86-64"):
            objects.append([])
            continue
        opened = DISASSEMBLED_SECTION.match(line)
        if opened:
            section = opened.group(1)
            continue
        call = DIRECT_CALL.match(line) if objects and section else None
        if call:
            objects[-1].append((section, int(call.group(1), 16), call.group(2)))
    return objects


def constructor_references(path):
    """The symbols the code run before main refers to: each object's global constructors and
    start-up functions, and every function of this room they reach by calls, in whichever of the
    room's objects it is (a constructor that calls a helper of another object, which calls down).
    A function of a room below that this room holds a copy of too (an inline function not inlined,
    a registration the room below defines in its header) is followed as this room's code is, so that
    what it calls and touches shows."""
    found, handed = set(), set()
    objects = object_calls(path)
    # The room's global functions, wherever they are defined: a call by name reaches them across objects.
    defining = {}
    for index, (functions, _, _, bound) in enumerate(objects):
        for name in functions:
            if bound.get(name) in ("g", "w"):
                defining.setdefault(name, index)

    def named(index, target):
        functions = objects[index][0]
        if isinstance(target, tuple):
            section, at = target
            for name, (in_section, start, end) in functions.items():
                if in_section == section and start <= at < end:
                    return index, name
            return None
        if target in functions:
            return index, target
        return (defining[target], target) if target in defining else None

    frontier = []
    for index, (functions, _, at_start, _) in enumerate(objects):
        frontier += [(index, name) for name in functions if INIT_NAME.search(name)]
        for target in at_start:
            inner = named(index, target)
            if inner and inner not in frontier:
                frontier.append(inner)
    seen = set(frontier)
    while frontier:
        index, name = frontier.pop()
        for target, call in objects[index][1].get(name, ()):
            inner = named(index, target) if call else None
            if inner is None:
                if not isinstance(target, tuple):
                    found.add(target)
                    if call:
                        # A call down: one to a function that takes a function may hand it one of
                        # this room's (the address taken in the same section shows no relocation,
                        # so the signature tells).
                        handed.add(target)
            elif inner not in seen:
                seen.add(inner)
                frontier.append(inner)
    return found, handed


def check_libraries_below(room, archives, below_rooms, layers, listed, headers):
    """The libraries below the rooms whose headers the room includes or whose symbols it takes,
    against those its list names."""
    findings = []
    defined_by_rooms = set().union(*(a.defined for a in archives.values()))
    used = {name for name in headers if name in below_rooms}
    for symbol in archives[room].needed:
        if symbol in defined_by_rooms:
            continue
        used.update(name for name, archive in below_rooms.items() if symbol in archive.strong)
    named = {name for name in listed if name in below_rooms}
    whole = "platform" in listed
    cmake = "engine/%s/CMakeLists.txt" % room
    for name in sorted(used - named):
        if not (whole and name in layers):
            findings.append("%s: %s uses %s but its link list leaves it out" % (cmake, room, name))
    for name in sorted(named - used):
        findings.append("%s: %s links %s but uses nothing of it" % (cmake, room, name))
    if whole:
        taken = sorted(used & set(layers))
        if taken != layers:
            findings.append("%s: %s links zarn_platform, all %d layers, but uses %s: name those" %
                            (cmake, room, len(layers), ", ".join(taken) or "none"))
    return findings


def demangled(names):
    shown = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    return shown.stdout.split("\n")[:len(names)] if shown.returncode == 0 else list(names)


def link_list(root, room):
    """The engine libraries engine/<room>/CMakeLists.txt links (zarn_<name>, by name), or None when
    the room has no list."""
    cmake = os.path.join(root, "engine", room, "CMakeLists.txt")
    if not os.path.exists(cmake):
        return None
    return re.findall(r"\bzarn_([a-z_]+)\b", open(cmake).read())


def check_libraries(root, rooms, libraries, included, others=None, included_below=None):
    """Links each room's library with the rooms below it alone, and checks its link list. others:
    {name: archive path} of the libraries below the rooms (lua, platform_<layer>)."""
    findings = []
    rank = {room: i for i, room in enumerate(rooms)}
    below_rooms = {name: Archive(path) for name, path in (others or {}).items()}
    layers = sorted(name for name in below_rooms if name.startswith("platform_"))
    archives = {}
    for room in rooms:
        if room not in libraries:
            findings.append("no library given for room %s" % room)
            return findings
        archives[room] = Archive(libraries[room])
    defined = {room: archives[room].defined for room in rooms}
    for room in rooms:
        below = [r for r in rooms[:rank[room] + 1]] + [k for r, k in KEPT_LINKS if r == room]
        reachable = set().union(*(defined[r] for r in below))
        used = set(included.get(room, ()))
        upward = {}
        for symbol in archives[room].needed:
            owners = [r for r in rooms if r != room and symbol in defined[r]]
            used.update(r for r in owners if r in below)
            if symbol not in reachable and owners:
                upward.setdefault(owners[0], []).append(symbol)
        # A weak definition a room above defines again, strongly: the program calls the room
        # above's wherever the lower room calls its own.
        for symbol in archives[room].weak:
            owners = [r for r in rooms[rank[room] + 1:] if symbol in archives[r].strong]
            if owners:
                upward.setdefault(owners[0], []).append(symbol)
        for owner, symbols in sorted(upward.items()):
            symbols.sort()
            findings.append("%s's library linked with the rooms below it alone lacks %d symbol(s) of %s: %s" %
                            (room, len(symbols), owner, "; ".join(demangled(symbols[:5]))))
        # A variable of a room below that this room's global constructors touch: a slot filled
        # before main, a way up no table shows.
        lower = rooms[:rank[room]]
        made_at_start, handed = constructor_references(archives[room].path)
        filled = sorted(symbol for symbol in made_at_start
                        if any(symbol in archives[r].data for r in lower) and (
                            symbol not in archives[room].defined or symbol in archives[room].shared))

        named_filled = dict(zip(filled, demangled(filled))) if filled else {}
        for symbol, shown in named_filled.items():
            if KEPT_FILLS.get(shown, (None,))[0] == room:
                KEPT_FILLS_USED.add(shown)
                filled.remove(symbol)
        # A function of a room below called by the code run before main: whatever it is handed,
        # it is a way up unless the list names it.
        calls = sorted(symbol for symbol in handed if symbol not in archives[room].defined and any(
            symbol in archives[r].strong and symbol not in archives[r].data for r in lower))
        for symbol, shown in zip(calls, demangled(calls)):
            kept = next((k for k in KEPT_START_CALLS if shown.startswith(k + "(")), None)
            if kept:
                KEPT_START_CALLS_USED.add(kept)
                continue
            findings.append("%s's global constructors call %s, a function of the rooms below it the check "
                            "does not name" % (room, shown))
        if filled:
            findings.append("%s's global constructors touch %d variable(s) of the rooms below it: %s" %
                            (room, len(filled), "; ".join(demangled(filled[:5]))))

        listed_all = link_list(root, room)
        if listed_all is None:
            continue
        if below_rooms:
            findings += check_libraries_below(room, archives, below_rooms, layers, listed_all,
                                              (included_below or {}).get(room, set()))
        listed = {r for r in listed_all if r in rank and r != room}
        used.discard(room)
        for missing in sorted(used - listed, key=rank.get):
            findings.append("engine/%s/CMakeLists.txt: %s uses %s but its link list leaves it out" %
                            (room, room, missing))
        for unused in sorted(listed - used, key=rank.get):
            findings.append("engine/%s/CMakeLists.txt: %s links %s but uses nothing of it" % (room, room, unused))
    for name in sorted(set(KEPT_START_CALLS) - KEPT_START_CALLS_USED):
        findings.append("kept call %s is no longer made before main: take it off the list" % name)
    for name in sorted(set(KEPT_FILLS) - KEPT_FILLS_USED):
        findings.append("kept fill %s by %s is gone: take it off the list" % (name, KEPT_FILLS[name][0]))
    return findings


# Where a file sits: ("room", name) in a room, ("platform", None) in the platform layer, ("engine", name) in a
# folder of engine/ that is no room, ("program", folder) in apps/, tools/, tests/ or bench/, else None.
PROGRAM_FOLDERS = ("apps", "tools", "tests", "bench")


def place(root, path, rank):
    parts = os.path.relpath(path, root).split(os.sep)
    if len(parts) < 2 or parts[0] == "..":
        return None
    if parts[0] == "engine" and len(parts) > 2:
        return ("room", parts[1]) if parts[1] in rank else ("engine", parts[1])
    if parts[0] == "engine":
        return ("engine", None)
    if parts[0] == "platform":
        return ("platform", parts[1] if len(parts) > 2 else None)
    if parts[:2] == ["third_party", "lua"]:
        return ("lua", None)
    if parts[0] in PROGRAM_FOLDERS:
        return ("program", parts[0])
    return None


def checked_files(root, rooms):
    """Every source of engine/ (rooms and any other folder) and of platform/."""
    for top in ("engine", "platform"):
        for dirpath, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.realpath(os.path.join(dirpath, name))


def check_includes(root, rooms, included, compile_commands, included_below=None, cache=None):
    """Each include of engine/ and platform/ as the compiler takes it: none runs up a room, from
    the platform layer into the engine, from a folder of engine/ that is no room into a room, or from
    either into a program's files. Fills included: {room: rooms whose headers it includes}."""
    findings = []
    root = os.path.realpath(root)
    rank = {room: i for i, room in enumerate(rooms)}

    def targets_of(path):
        """The library targets whose compile line reads a file of that place, the likeliest first."""
        where = place(root, path, rank)
        if where is None:
            return []
        if where[0] == "room":
            return ["zarn_%s" % where[1]]
        if where[0] == "platform":
            return ["zarn_platform_%s" % where[1], "zarn_platform"]
        return []

    def owner(target):
        """Where the files a compile line of that target builds sit."""
        named = re.match(r"zarn_(\w+)$", target or "")
        if not named:
            return None
        if named.group(1) in rank:
            return ("room", named.group(1))
        if named.group(1).startswith("platform"):
            return ("platform", named.group(1)[len("platform_"):] or None)
        return None

    INCLUDED.clear()
    PREPROCESSED.clear()
    files = list(checked_files(root, rooms))
    reader = includes.Reader(root, compile_commands, cache)
    reading = reader.read(files, lambda path: (place(root, path, rank) or ("",))[0] == "room", targets_of)
    PREPROCESSED.update(reading.pieces)
    INCLUDED.update(target for entries in reading.edges.values() for _, _, target in entries
                    if target and not os.path.relpath(target, root).startswith("..") and os.path.isfile(target))
    checked = set(files)
    # A compile line's own source outside the checked files (a batch of a unity build) speaks for
    # its target: what the line forces ahead of it is that room's include.
    judged = {path: place(root, path, rank) for path in files}
    for main, target in reading.mains.items():
        if main not in judged and owner(target):
            judged[main] = owner(target)

    reached = {}

    def below(path):
        """The files reached from an unchecked file through unchecked ones, each once."""
        if path in reached:
            return reached[path]
        reached[path] = []
        found, seen = [], set()
        for _, _, target in reading.edges.get(path, ()):
            if target is None or target in seen:
                continue
            seen.add(target)
            if place(root, target, rank) is not None:
                found.append(target)
            if target not in checked:
                found += [inner for inner in below(target) if inner not in seen and not seen.add(inner)]
        reached[path] = found
        return found

    def through(path):
        """(line, as written, target, via) of each include of path, and of the unchecked files it
        includes, followed down their chains."""
        for number, written, target in reading.edges.get(path, ()):
            yield number, written, target, None
            if target and target not in checked:
                for inner in below(target):
                    yield number, written, inner, os.path.relpath(target, root)

    forced_rooms = set()
    for path, where in sorted(judged.items()):
        relative = os.path.relpath(path, root)
        if where is None:
            continue
        if where == ("engine", None):
            findings.append("%s: a file directly in engine/ belongs to no room: put it in the room it serves" % relative)
            continue
        if path in reading.errors:
            findings.append("%s: the preprocessor cannot read its includes: %s" % (relative, reading.errors[path]))
        for number, written, target, via in through(path):
            if via:
                written = "%s (through %s)" % (os.path.relpath(target, root) if target else written, via)
            at = "%s:%d" % (relative, number) if number else relative
            if target is None:
                continue
            to = place(root, target, rank)
            if to is None:
                continue
            shown = written if number or via else os.path.relpath(target, root)
            key = (relative, written)
            if where[0] == "room" and included_below is not None and to[0] in ("platform", "lua") and (
                    to[0] == "lua" or to[1]):
                included_below.setdefault(where[1], set()).add("lua" if to[0] == "lua" else "platform_" + to[1])
            if where[0] == "room" and to[0] == "room":
                included.setdefault(where[1], set()).add(to[1])
                if rank[to[1]] > rank[where[1]] and (path, target) in reading.forced:
                    # What the line pulls in ahead of the source shows no tree: its first file of
                    # each room above stands for the rest.
                    if (path, to[1]) in forced_rooms:
                        continue
                    forced_rooms.add((path, to[1]))
                if rank[to[1]] > rank[where[1]]:
                    if key in KEPT_INCLUDES:
                        KEPT_INCLUDES_USED.add(key)
                        continue
                    findings.append("%s: %s includes %s, a room above it" % (at, where[1], shown))
                    continue
            if to[0] == "program":
                findings.append("%s: %s includes %s, a file of the programs above the engine" %
                                (at, "platform" if where[0] == "platform" else where[1], shown))
            elif where[0] == "platform" and to[0] in ("room", "engine"):
                findings.append("%s: the platform layer includes %s, engine code" % (at, shown))
            elif where[0] == "engine" and to[0] == "room":
                findings.append("%s: engine/%s, a folder that is no room, includes %s of the room %s" %
                                (at, where[1], shown, to[1]))
    return findings


def tables(root, rooms):
    """{table class: the room that declares it} for every class that names JointWiring its friend."""
    found = {}
    for room in rooms:
        for path in sources(root, room):
            if not path.endswith(HEADER_SUFFIXES):
                continue
            current = None
            for line in open(path, errors="replace"):
                opened = TABLE_CLASS.match(line)
                if opened:
                    current = opened.group(1)
                elif TABLE_FRIEND.match(line) and current:
                    found[current] = room
    return found


WIRING_TABLE = re.compile(r"^\s*(\w+)::sJoints\s*=\s*\w+\{")
WIRING_FILL = re.compile(r"^\s*\.(\w+)\s*=\s*(.*?),?\s*$")
STAND_IN_TABLE = re.compile(r"ScopedJoints<(\w+)>\*\s*const\s+(\w+)")
STAND_IN_ALIAS = re.compile(r"(\w+)&\s*(\w+)\s*=\s*\*\*(\w+)\s*;")
STAND_IN_FILL = re.compile(r"^\s*(?:(\w+)|\(\*\*(\w+)\))\.(\w+)\s*=\s*(.*?);\s*$")


def compact(value):
    return "".join(value.split())


def wiring_fills(text):
    """{(table, joint): fill} from the wiring's designated initialisers."""
    fills, table = {}, None
    for line in text.splitlines():
        opened = WIRING_TABLE.match(line)
        if opened:
            table = opened.group(1)
        elif table and line.strip() == "};":
            table = None
        elif table:
            fill = WIRING_FILL.match(line)
            if fill:
                fills[(table, fill.group(1))] = compact(fill.group(2))
    return fills


def check_renderer_fills(root):
    """Each fill RendererFills.cpp makes must be the wiring's fill of the same joint."""
    path = os.path.join(root, "tests", "joints", "RendererFills.cpp")
    if not os.path.exists(path):
        return []
    relative = os.path.relpath(path, root)
    wired = wiring_fills(open(os.path.join(root, "engine", "services", "EngineWiring.cpp")).read())
    held, names, findings, count = {}, {}, [], 0
    for number, line in enumerate(open(path, errors="replace"), 1):
        for table, holder in STAND_IN_TABLE.findall(line):
            held[holder] = table
        for table, name, holder in STAND_IN_ALIAS.findall(line):
            if held.get(holder) == table:
                names[name] = table
        fill = STAND_IN_FILL.match(line)
        if not fill:
            continue
        name, holder, joint, value = fill.groups()
        table = names.get(name) if name else held.get(holder)
        if table is None:
            findings.append("%s:%d: a fill of %s in a table the check cannot name" % (relative, number, joint))
            continue
        count += 1
        if (table, joint) not in wired:
            findings.append("%s:%d: fills %s.%s, which the wiring leaves out" % (relative, number, table, joint))
        elif wired[(table, joint)] != compact(value):
            findings.append("%s:%d: fills %s.%s with %s, the wiring with %s" %
                            (relative, number, table, joint, compact(value), wired[(table, joint)]))
    if count == 0:
        findings.append("%s: no fill found to compare with the wiring" % relative)
    return findings


JOINT_MEMBER = re.compile(r"^\s*(?:Joint<.*>|AgentModuleDescription)\s+(\w+)\s*;\s*(?://\s*(.*))?$")
ROOM_NOTE = re.compile(r"\(([a-z]+)\)")
# The function a fill names: &Class::Function, &Function, or &Getter<Type> (the type's room).
FILL_TARGET = re.compile(r"&(\w+)(?:<(\w+)[^>]*>)?")


def defining_rooms(headers, name):
    """The rooms whose headers ([(room, text)]) define a class, struct or namespace of that name or
    declare a function of it."""
    pattern = re.compile(r"\b(?:class|struct|namespace)\s+%s\b(?!\s*;)|\b%s\s*\(" % (name, name))
    return {room for room, text in headers if pattern.search(text)}


def check_joint_rooms(root, rooms):
    """A joint's header names, after its comment, the room that fills it: "(app)". Each named room
    must be the room of the function the wiring fills the joint with."""
    findings = []
    rank = {room: i for i, room in enumerate(rooms)}
    wired = wiring_fills(open(os.path.join(root, "engine", "services", "EngineWiring.cpp")).read())
    cache = {}
    headers = [(room, open(path, errors="replace").read()) for room in rooms for path in sources(root, room)
               if path.endswith(HEADER_SUFFIXES)]
    for table, room in sorted(tables(root, rooms).items()):
        header = next((p for p in sources(root, room) if os.path.basename(p) == table + ".h"), None)
        if header is None:
            continue
        relative = os.path.relpath(header, root)
        section, notes = None, []
        for number, line in enumerate(open(header, errors="replace"), 1):
            stripped = line.strip()
            if stripped.startswith("// ---"):
                found = [r for r in ROOM_NOTE.findall(stripped) if r in rank]
                section, notes = (found[-1] if found else None), []
                continue
            if stripped.startswith("//"):
                notes += [r for r in ROOM_NOTE.findall(stripped) if r in rank]
                continue
            member = JOINT_MEMBER.match(line)
            if not member:
                if not stripped:
                    notes = []
                continue
            trailing = re.match(r"([a-z]+)\b", member.group(2) or "")
            named = trailing.group(1) if trailing and trailing.group(1) in rank else (notes[-1] if notes else section)
            notes = []
            fill = wired.get((table, member.group(1)))
            target = FILL_TARGET.search(fill or "")
            if named is None or target is None:
                continue
            owner = target.group(2) or target.group(1)
            if owner not in cache:
                cache[owner] = defining_rooms(headers, owner)
            if cache[owner] and named not in cache[owner]:
                findings.append("%s:%d: %s.%s names %s for its fill, but the wiring fills it from %s" %
                                (relative, number, table, member.group(1), named,
                                 ", ".join(sorted(cache[owner], key=rank.get))))
    return findings


def check(root, libraries, compile_commands=None, cache=None):
    findings = []
    rooms = rooms_in_order(root)
    rank = {room: i for i, room in enumerate(rooms)}

    wiring = open(os.path.join(root, "engine", "services", "EngineWiring.cpp")).read()
    drawn = re.findall(r"// ---- ([a-z]+) ----", wiring)
    if [r for r in drawn if r in rank] != sorted((r for r in drawn if r in rank), key=rank.get):
        findings.append("EngineWiring.cpp draws the rooms as %s, not in the order %s" % (drawn, rooms))
    for room in drawn:
        if room not in rank:
            findings.append("EngineWiring.cpp draws a room engine/CMakeLists.txt does not list: " + room)

    included = {}
    hook_writers = {}
    table_rooms = tables(root, rooms)
    included_below = {}
    findings += check_includes(root, rooms, included, compile_commands, included_below, cache)
    for room in rooms:
        for path in sources(root, room):
            relative = os.path.relpath(path, root)
            for number, line in enumerate(open(path, errors="replace"), 1):
                for table in TABLE_READ.findall(line):
                    owner = table_rooms.get(table)
                    if owner is not None and owner != room:
                        findings.append("%s:%d: %s calls %s, the table of %s" %
                                        (relative, number, room, table, owner))
                for hook in HOOK_WRITE.findall(line):
                    if hook not in KEPT_HOOKS:
                        findings.append("%s:%d: %s writes %s, a hook no table shows and the check does not name" %
                                        (relative, number, room, hook))
                        continue
                    keeper, writers = KEPT_HOOKS[hook]
                    hook_writers.setdefault(hook, set()).add(room)
                    if room != keeper and room not in writers:
                        findings.append("%s:%d: %s writes %s, which only %s may write" %
                                        (relative, number, room, hook, ", ".join(sorted(writers))))

        listed = link_list(root, room)
        for linked in listed or ():
            if linked in rank and rank[linked] > rank[room] and (room, linked) not in KEPT_LINKS:
                findings.append("engine/%s/CMakeLists.txt: %s links %s, a room above it" % (room, room, linked))

    # Each exception must still be needed, so that the lists shrink as the code does.
    for path, header in sorted(KEPT_INCLUDES - KEPT_INCLUDES_USED):
        findings.append("kept include %s -> %s is gone: take it off the list" % (path, header))
    for hook, (_, writers) in KEPT_HOOKS.items():
        for writer in sorted(writers - hook_writers.get(hook, set())):
            findings.append("kept hook %s: %s no longer writes it, take it off the list" % (hook, writer))

    for folder in ("apps", "tools"):
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            if "CMakeLists.txt" in names:
                cmake = os.path.join(dirpath, "CMakeLists.txt")
                if re.search(r"zarn_rooms_above_stand_ins|tests/joints", open(cmake).read()):
                    findings.append("%s: a program there takes the tests' stand-ins for the joints" %
                                    os.path.relpath(cmake, root))

    findings += check_declarations(root, rooms)
    findings += check_renderer_fills(root)
    findings += check_joint_rooms(root, rooms)

    if libraries:
        others = {name[1:]: path for name, path in libraries.items() if name.startswith("+")}
        rooms_libraries = {name: path for name, path in libraries.items() if not name.startswith("+")}
        findings += check_libraries(root, rooms, rooms_libraries, included, others, included_below)
    return findings


def main():
    arguments = sys.argv[1:]
    compile_commands, cache = None, None
    while arguments[:1] in (["--compile-commands"], ["--cache"]) and len(arguments) > 1:
        if arguments[0] == "--cache":
            cache = arguments[1]
        else:
            compile_commands = arguments[1]
        arguments = arguments[2:]
    if not arguments or any("=" not in a for a in arguments[1:]):
        sys.exit(__doc__)
    libraries = dict(a.split("=", 1) for a in arguments[1:])
    findings = check(arguments[0], libraries, compile_commands, cache)
    for finding in findings:
        print(finding)
    print("%d finding(s)" % len(findings))
    return min(len(findings), 100)


if __name__ == "__main__":
    sys.exit(main())
