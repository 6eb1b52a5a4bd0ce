#!/usr/bin/env python3
"""Lists every function that the engine's start-up, frame or shut-down calls and that does nothing:
code that returns at once or only returns a constant. Each such function must say at its
definition, in a comment, why nothing is owed on this platform, and must be named in QUIET below,
so that a new one is seen and an old one that now does work is taken off.

What a function does is judged on the compiled program where it is given (--binary): however an
empty body is written, the compiler makes a bare return of it; a function the compiler folded into
every caller is judged by its source. The paths are followed with no limit on their depth, in the
compiled program by every direct call, jump and function address taken, and in the source (which
sees what the compiled program calls through a table of virtual functions) by the names each
function calls and through objects (x.F(), p->F()) to the function of the object's class and of
every class derived from it, the class read from the object's declaration in the calling function
or its class (Type* p, Type& x, auto* p = Type::Get(), a member mpX of the class) or from the call
that gives it (Type::Get().F()); a holder (Ptr<Type>, Handle<Type>, std::unique_ptr<Type>) stands for
its Type, and a class is found by its bare name wherever it is nested (in a namespace or another
class). Whatever reaches a class's function reaches the function of that name in every class
derived from it, so every override of a walked step is walked, and every class on Periodic's list
with it.

"Empty" is what the compiler leaves empty. A body whose work the compiler must keep (a volatile
read, a fence, a counter bumped) does something by that rule, and so does a body that returns a
constant in two registers or one that hands an empty function to a table; a reviewer judges those.
Each finding is one line; the exit status is the number of findings (capped).

    check_empty_steps.py <source folder> [--binary PROGRAM] [--quiet NAME,NAME...] [--answers NAME,NAME...]
                         [--roots FILE,FILE...]

(--quiet, --answers and --roots replace the lists below, for the check's own tests.)
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compiled_functions  # noqa: E402

ROOTS = ("engine/shell/GameEngineStartup.cpp", "engine/shell/GameEngineLoop.cpp",
         "engine/shell/Application.cpp")
SOURCES = ("engine", "platform")

# The functions on those paths that do nothing, each with the comment at its definition that says
# why. The check prints them with that comment.
QUIET = {
    "InitSystemMessages",
    "LanguageResProxy::StartUp",
    "LanguageResProxy::ShutDown",
    "audio::DebugSetLevel",
    "VerifyGameAccess",
    "FileZip::SetDirectory",
    "GameWindow_GameMode::PreRender",
    "GameWindow_SystemMessageMode::RenderOverlay",
    "KZArchive_File::SetDirectory",
    "PropertyKeyFunction::Call2",
    "PtrModifyRefCount",
    "SystemHUD::Update",
    "DirectoryZip::ScanSubArchives",
    "DirectoryZip::ScanSubFolders",
    "KZArchive::ScanSubFolders",
    "KZArchive::ScanSubArchives",
    "audio::AudioSystem::SetDSPBufferSize",
    "tlsf_destroy",
}
# Functions that return a constant because the constant is their answer, not because they skip
# work: name -> why. They are not steps that do nothing.
ANSWERS = {
    "tlsf_size": "the pool's fixed overhead, which the sound memory adds to the block it takes",
    "Chore::DefaultTransitionTime": "the blend time a chore's resources start with",
    "FileMemory::Open": "a file in memory is open from the start; opening it again succeeds",
    "Meta::MetaOperation_Return0": "the operation a description answers with failure",
    "Meta::MetaOperation_Return1": "the operation a description answers with success",
    "Meta::MetaOperation_Return2": "the operation a description answers with nothing done",
    "MetaType::GetObjectOperations": "a type whose objects its description never makes",
    "ProceduralMeta::SucceedQuietly": "the operation the procedural values answer with success",
    "os::GetHighResFrequency": "the counter counts nanoseconds",
}

KEYWORDS = {
    "if", "for", "while", "switch", "catch", "return", "sizeof", "alignof", "decltype", "static_cast",
    "reinterpret_cast", "const_cast", "dynamic_cast", "noexcept", "requires", "new", "delete",
    "throw", "typeid", "static_assert", "alignas", "defined", "operator", "do", "else", "case",
}


def strip(text):
    """The text with comments, strings and character literals blanked, offsets kept."""
    out = list(text)
    i, n = 0, len(text)

    def blank(a, b):
        for k in range(a, b):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            blank(i, end)
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            blank(i, end)
            i = end
        elif text[i] in "\"'":
            quote = text[i]
            if quote == '"' and i > 0 and text[i - 1] == "R":
                close = text.find("(", i)
                delim = ")" + text[i + 1:close] + '"'
                end = text.find(delim, close)
                end = n if end < 0 else end + len(delim)
            else:
                j = i + 1
                while j < n and text[j] != quote and text[j] != "\n":
                    j += 2 if text[j] == "\\" else 1
                end = min(j + 1, n)
            blank(i + 1, end - 1)
            i = end
        elif text[i] == "#":
            # A preprocessor line (with its continuations) declares nothing we follow.
            end = i
            while True:
                end = text.find("\n", end)
                if end < 0:
                    end = n
                    break
                if text[end - 1] != "\\":
                    break
                end += 1
            blank(i, end)
            i = end
        else:
            i += 1
    return "".join(out)


HEAD_FUNCTION = re.compile(
    r"((?:\w+\s*::\s*)*~?\w+)\s*\(([^()]|\([^()]*\))*\)\s*"
    r"(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:final\s*)?(?:->\s*[\w:<>,*&\s]+)?"
    r"(?::\s*[^;]*)?$", re.S)
HEAD_SCOPE = re.compile(r"\b(namespace|class|struct)\s+(\w+)[^;()]*$", re.S)
CALL = re.compile(r"(?<![\w.>:])((?:\w+::)*\w+)\s*\(")
MACRO_CALL = re.compile(r"\bREPORT_AND_RUN\(\s*((?:\w+::)*\w+)")
# An empty body: nothing, names cast to void, and at most a return of nothing, of an empty value,
# of a literal or of a named constant (kName, Type::kName, an enumerator eName).
CONSTANT_RETURN = re.compile(
    r"^\s*(?:\(\s*void\s*\)\s*[\w.:>-]+\s*;\s*)*"
    r"(?:return\s*(?:true|false|nullptr|\{\s*\}|-?[\d.]+[\w.]*|(?:\w+::)*[ke][A-Z]\w*)?\s*;)?\s*$")
# A function named as a value, not called: handed to another (RunStep("x", F), Run(&T::F)),
# stored, or returned. Followed as a call, since whatever takes it will run it.
NAMED = re.compile(r"(?:[(,=]|\breturn)\s*&?\s*((?:\w+::)*\w+)\s*(?=[,);])")


def matching_brace(text, at):
    depth = 0
    for k in range(at, len(text)):
        if text[k] == "{":
            depth += 1
        elif text[k] == "}":
            depth -= 1
            if depth == 0:
                return k
    return len(text) - 1


def definitions(path, rel):
    """(qualified name, body, file, line, comment at the definition, scope its calls are looked up
    from, head) of each function."""
    with open(path, encoding="utf-8", errors="replace") as f:
        raw = f.read()
    text = strip(raw)
    found = []
    scopes = []  # (name or None, closing index)
    head_start = 0
    i = 0
    while i < len(text):
        while scopes and i > scopes[-1][1]:
            scopes.pop()
        c = text[i]
        if c in ";}":
            head_start = i + 1
        elif c == "{":
            head = text[head_start:i].strip()
            close = matching_brace(text, i)
            scope = HEAD_SCOPE.search(head)
            function = HEAD_FUNCTION.search(head)
            if function and not scope and "=" not in head.split("(")[0]:
                name = re.sub(r"\s+", "", function.group(1))
                if name.split("::")[-1] not in KEYWORDS:
                    prefix = [s for s, _ in scopes if s]
                    qualified = "::".join(prefix + [name])
                    line = raw.count("\n", 0, i) + 1
                    found.append((qualified, text[i + 1:close], rel, line,
                                  comment_at(raw, text, head_start, i, close),
                                  "::".join(qualified.split("::")[:-1]), head))
                i = close + 1
                head_start = i
                continue
            if scope:
                scopes.append((scope.group(2), close))
            else:
                scopes.append((None, close))
            head_start = i + 1
        i += 1
    return found


def comment_at(raw, text, head_start, brace, close):
    """The comment lines right above the definition, and those inside its body."""
    offset = head_start
    while offset < brace and text[offset].isspace():
        offset += 1
    first_line = raw.count("\n", 0, offset)
    lines = raw.splitlines()
    above = []
    k = first_line - 1
    while k >= 0 and lines[k].strip().startswith("//"):
        above.insert(0, lines[k].strip()[2:].strip())
        k -= 1
    # Inside the body, or after a body closed on its own line.
    end = raw.find("\n", close)
    inside = re.findall(r"//\s*(.*)", raw[brace:end if end >= 0 else len(raw)])
    return " ".join(above + inside)


def is_quiet(body):
    # What the compiler throws away first: empty statements and blocks, and work under a false
    # condition (an inline body the build folds into its callers is judged by its source).
    while True:
        lean = re.sub(r"\bif\s*\(\s*(?:false|0)\s*\)\s*(?:\{[^{}]*\}|[^;{}]*;)", " ", body)
        lean = re.sub(r"\{\s*\}", " ", lean)
        lean = re.sub(r"(^|[;{}])\s*;", r"\1 ", lean)
        if lean == body:
            break
        body = lean
    return CONSTANT_RETURN.match(body) is not None


def calls(body):
    return set(CALL.findall(body)) | set(MACRO_CALL.findall(body)) | set(NAMED.findall(body))


# x.F( or p->F( with what comes before the dot: a name, a member, or a call such as Type::Get().
MEMBER_CALL = re.compile(r"((?:\w+::)*\w+(?:\s*\(\s*\))?)\s*(?:\.|->)\s*(\w+)\s*\(")
CLASS_HEAD = re.compile(r"\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:\s*([^{;]*)\{")
NOT_TYPES = {"return", "const", "static", "auto", "new", "delete", "else", "case", "typename", "class", "struct"}


# Templates that hold or point at an object of their argument's class: a call through one reaches
# the argument's functions.
HOLDERS = {"Ptr", "Handle", "HandleLock", "WeakPtr", "unique_ptr", "shared_ptr", "weak_ptr", "reference_wrapper",
           "optional"}


def held(kind, argument):
    """The class an object declared as kind<argument> is called through as."""
    if argument is not None and kind.split("::")[-1] in HOLDERS:
        inner = re.findall(r"(?:\w+::)*\w+", argument.split(",")[0])
        inner = [n for n in inner if n not in ("const", "volatile", "struct", "class")]
        return inner[0] if inner else kind
    return kind


def declared_type(name, text):
    """The class a name is declared with in text (Type* name, Type& name, Type name, a holder of
    one such as Ptr<Type> name, auto* name = Type::Get()), or None."""
    for found in re.finditer(r"\b((?:\w+::)*\w+)\s*(?:<([^<>;(){}]*)>)?\s*(?:const\s*)?[*&]*\s*(?:const\s*)?\b%s\b"
                             r"\s*(=\s*((?:\w+::)*\w+)\s*(?:::\s*\w+)?\s*\(|[;,)=\[{:])" % re.escape(name), text):
        kind = held(found.group(1), found.group(2))
        if kind == "auto" and found.group(4):
            # auto* p = Type::Get(...): the type whose function gives it.
            return found.group(4).split("::")[0] if "::" in found.group(4) else None
        if kind.split("::")[-1] not in NOT_TYPES and not kind[0].islower():
            return kind
    return None


class Objects:
    """What a call through an object reaches: the class of the object, and the classes derived
    from it."""

    def __init__(self, texts):
        self.derived = {}
        self.members = {}
        # (class, function) declared virtual in the class's body, not overriding: an interface's
        # default, wherever its body is written.
        self.defaults = set()
        for text in texts:
            for head in re.finditer(r"\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?(?::[^{;]*)?\{", text):
                body = text[head.end():matching_brace(text, head.end() - 1)]
                for declared in re.finditer(r"\bvirtual\b([^;{}]*?)\b(~?\w+)\s*\(([^;{}]*)[;{]", body):
                    if not re.search(r"\b(?:override|final)\b", declared.group(3)):
                        self.defaults.add((head.group(1), declared.group(2)))
            for head in CLASS_HEAD.finditer(text):
                for base in re.findall(r"(?:public|protected|private)?\s*((?:\w+::)*\w+)", head.group(2)):
                    if base not in ("public", "protected", "private", "virtual"):
                        self.derived.setdefault(base.split("::")[-1], set()).add(head.group(1))
            for member in re.finditer(r"\b((?:\w+::)*[A-Z]\w*)\s*(?:<([^<>;(){}]*)>)?\s*[*&]?\s*\b((?:mp|m|sp|s)[A-Z]\w*)\s*[;=]",
                                      text):
                self.members.setdefault(member.group(3), set()).add(held(member.group(1), member.group(2)))

    def classes(self, name):
        """The class and every class derived from it, by bare name."""
        found, queue = set(), [name.split("::")[-1]]
        while queue:
            current = queue.pop()
            if current not in found:
                found.add(current)
                queue.extend(self.derived.get(current, ()))
        return found

    def types_of(self, expression, head, body, scope):
        expression = re.sub(r"\s+", "", expression)
        if expression.endswith("()"):
            # Type::Get(): the class whose function gives the object.
            parts = expression[:-2].split("::")
            return {parts[-2]} if len(parts) > 1 else set()
        if expression == "this":
            return {scope.split("::")[-1]} if scope else set()
        local = declared_type(expression, head + " " + body)
        if local:
            return {local.split("::")[-1]}
        return {kind.split("::")[-1] for kind in self.members.get(expression, ())}


def by_class(index, cls, method):
    """The definitions of a class's function, the class named bare: it may sit in a namespace or
    inside another class (Physics::State, FootSteps::FootStepMonitor)."""
    return index.get(cls + "::" + method, []) + index.get(("#", cls, method), [])


def resolve_member(objects, expression, method, head, body, scope, index):
    reached = []
    for kind in objects.types_of(expression, head, body, scope):
        for cls in objects.classes(kind):
            reached.extend(by_class(index, cls, method))
    return reached


def overrides(objects, qualified, index):
    """Every function of the same name in a class derived from the one that defines qualified: a
    call that reaches a class's function reaches whatever the object's own class put in its place."""
    parts = qualified.split("::")
    if len(parts) < 2:
        return []
    reached = []
    for cls in objects.classes(parts[-2]) - {parts[-2]}:
        reached.extend(by_class(index, cls, parts[-1]))
    return reached


def resolve(call, caller_scope, index):
    """The definitions a call names: by its qualified name, looked up from the caller's scope out."""
    parts = caller_scope.split("::") if caller_scope else []
    for depth in range(len(parts), -1, -1):
        name = "::".join(parts[:depth] + [call])
        if name in index:
            return index[name]
    # A qualified call may name a function by a shorter qualification than its definition.
    return index.get(call, [])


def parameter_count(qualified, head):
    """How many parameters the definition's head declares."""
    at = head.find("(", head.find(qualified.split("::")[-1]))
    if at < 0:
        return None
    depth, count, inner = 0, 0, ""
    for k in range(at, len(head)):
        depth += head[k] in "(<"
        depth -= head[k] in ")>"
        if depth == 0:
            inner = head[at + 1:k]
            break
        count += head[k] == "," and depth == 1
    return 0 if inner.strip() in ("", "void") else count + 1


def main():
    global QUIET, ANSWERS, ROOTS
    root = sys.argv[1]
    options = dict(zip(sys.argv[2::2], sys.argv[3::2]))
    if "--quiet" in options:
        QUIET = {name for name in options["--quiet"].split(",") if name}
    if "--answers" in options:
        ANSWERS = {name: "" for name in options["--answers"].split(",") if name}
    if "--roots" in options:
        ROOTS = tuple(name for name in options["--roots"].split(",") if name)
    compiled = None
    if "--binary" in options:
        lines, why = compiled_functions.disassemble(options["--binary"])
        if lines is None:
            print("cannot read the compiled program: " + why)
            return 1
        compiled = compiled_functions.Compiled(lines)
    index = {}
    texts = []
    for top in SOURCES:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    texts.append(strip(f.read()))
                for definition in definitions(path, rel):
                    index.setdefault(definition[0], []).append(definition)
                    parts = definition[0].split("::")
                    if len(parts) > 2:
                        index.setdefault(("#", parts[-2], parts[-1]), []).append(definition)
    objects = Objects(texts)
    roots = []
    for rel in ROOTS:
        roots.extend(definitions(os.path.join(root, rel), rel))
    seen = set()
    walked = set()  # names whose compiled calls were followed
    quiet = {}
    frontier = roots
    # Compiled functions reached that the source does not define by that name (a lambda's call)
    # are walked through to what they call.
    pending = [name for name in {d[0] for d in roots}]
    while frontier or pending:
        reached = []
        while pending:
            name = pending.pop()
            if name in walked or compiled is None:
                continue
            walked.add(name)
            for target in compiled.calls(name):
                if target in index:
                    reached.extend(index[target])
                elif target not in walked:
                    pending.append(target)
        for qualified, body, rel, line, comment, scope, head in frontier:
            key = (qualified, rel, line)
            if key in seen:
                continue
            seen.add(key)
            parts = qualified.split("::")
            # A constructor or destructor with nothing to do is no step.
            special = parts[-1].startswith("~") or (len(parts) > 1 and parts[-1] == parts[-2])
            built = compiled.empty(qualified, parameter_count(qualified, head)) if compiled else None
            empty = is_quiet(body) or built is not None
            # A virtual function that answers a value is its class's answer to a question (an
            # interface's default, a kind of file that cannot do what is asked), not a step; one
            # that returns nothing answers nothing. An empty virtual function that overrides nothing
            # is an interface's default, which the classes that do the work override.
            answers = re.search(r"\breturn\s*[^;\s]", body) and built != "bare"
            default = len(parts) > 1 and (parts[-2], parts[-1]) in objects.defaults
            answer = (re.search(r"\b(?:virtual|override)\b", head) and answers) or (
                re.search(r"\bvirtual\b", head) and not re.search(r"\boverride\b", head)) or default
            if empty and not special and not answer and rel not in ROOTS and qualified not in ANSWERS:
                quiet[qualified] = (rel, line, comment)
            for call in calls(body):
                reached.extend(resolve(call, scope, index))
            for expression, method in MEMBER_CALL.findall(body):
                reached.extend(resolve_member(objects, expression, method, head, body, scope, index))
            reached.extend(overrides(objects, qualified, index))
            if qualified not in walked:
                pending.append(qualified)
        frontier = reached

    findings = []
    for qualified, (rel, line, comment) in sorted(quiet.items()):
        if qualified not in QUIET:
            findings.append(f"{rel}:{line}: {qualified} does nothing on the start-up, frame or shut-down "
                            "path: do what it is for, or say why at its definition and list it in QUIET")
        elif not comment:
            findings.append(f"{rel}:{line}: {qualified} does nothing and says not why at its definition")
        else:
            print(f"{qualified} ({rel}:{line}): {comment}")
    for qualified in sorted(QUIET - set(quiet)):
        findings.append(f"{qualified} is listed in QUIET but is no longer a do-nothing step: take it off")
    for finding in findings:
        print(finding)
    return min(len(findings), 100)


if __name__ == "__main__":
    sys.exit(main())
