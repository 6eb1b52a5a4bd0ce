"""The engine's functions as the compiler left them, read from a built program's disassembly
(objdump): for each function, the functions it calls or jumps to and those whose address it takes,
and whether its code does nothing (returns at once, or only returns a constant). However an empty
body is written ({}, { ; }, { return (void)0; }, an inline override's { return; }), the compiler
makes the same code of it."""

import re
import subprocess

HEADER = re.compile(r"^([0-9a-f]+) <(.+)>:$")
INSTRUCTION = re.compile(r"^\s+[0-9a-f]+:\s+(\S+)\s*(.*)$")
# A direct call or jump (call 6a2400 <F>) and an address taken (lea ...(%rip),%rdi  # 6d3590 <F>).
TARGET = re.compile(r"(?:^|#\s*)([0-9a-f]+)\s+<[^>]")
SYMBOL = re.compile(r"^([0-9a-f]+)\s+[tTwW]\s+(.+)$")
PADDING = {"nop", "nopw", "nopl", "endbr64", "int3", "data16", "cs"}
CONSTANT = re.compile(r"^(?:mov[lq]?|movabs)\s+\$-?0x[0-9a-f]+,%[er]?ax$|^xor\s+%eax,%eax$|^xor\s+%rax,%rax$|"
                      r"^(?:pxor|xorps|xorpd|vxorps|vpxor)\s+%xmm0,%xmm0(?:,%xmm0)?$")


def run(command):
    try:
        result = subprocess.run(command, capture_output=True, text=True, errors="replace")
    except OSError as error:
        return None, "%s could not run: %s" % (command[0], error)
    if result.returncode != 0:
        return None, "%s failed: %s" % (" ".join(command), result.stderr.strip()[:200])
    return result.stdout.splitlines(), None


def disassemble(binary):
    """(disassembly lines, symbol lines) of the program, or (None, why)."""
    code, why = run(["objdump", "-d", "--no-show-raw-insn", "-C", binary])
    if code is None:
        return None, why
    # The compiler folds functions of the same code into one: every name at an address is read
    # from the symbol table, since the disassembly shows one.
    symbols, why = run(["nm", "-C", "--defined-only", binary])
    if symbols is None:
        return None, why
    return (code, symbols), None


def split_name(symbol):
    """(qualified name without template arguments or anonymous namespaces, parameter count) of a
    demangled symbol, or None for what is no function of ours (a PLT entry, a clone's cold part)."""
    if "@" in symbol or ".cold" in symbol or symbol.startswith(("_", "typeinfo", "vtable", "VTT", "non-virtual thunk",
                                                                 "virtual thunk", "guard variable")):
        return None
    symbol = re.sub(r"\s*\[clone [^\]]*\]", "", symbol)
    symbol = re.sub(r"\s*(?:const|volatile|&|&&)\s*$", "", symbol.strip())
    if not symbol.endswith(")"):
        return None
    depth = 0
    for k in range(len(symbol) - 1, -1, -1):
        depth += symbol[k] == ")"
        depth -= symbol[k] == "("
        if depth == 0:
            break
    name, parameters = symbol[:k], symbol[k + 1:-1]
    name = name.replace("(anonymous namespace)::", "")
    while True:
        stripped = re.sub(r"<[^<>]*>", "", name)
        if stripped == name:
            break
        name = stripped
    name = re.sub(r"\s+", "", name)
    # An operator or a name the source check cannot name (a lambda's call, a return type ahead).
    if " " in name or "{" in name or not re.fullmatch(r"~?[A-Za-z_][\w:~]*", name):
        return None
    count = 0
    if parameters.strip() and parameters.strip() != "void":
        depth = 0
        count = 1
        for c in parameters:
            depth += c in "(<"
            depth -= c in ")>"
            count += c == "," and depth == 0
    return name, count


class Compiled:
    """What the built program holds, by qualified name."""

    def __init__(self, program):
        lines, symbols = program
        self.names_at = {}  # address -> names of the function there
        self.code_at = {}  # address -> (kind of emptiness or None, addresses it calls or takes)
        self.by_name = {}  # name -> [(parameter count or None, address)]

        def name(address, symbol):
            named = split_name(symbol)
            # A function the source cannot name (a lambda's call) is still walked through.
            key, count = named if named else (symbol, None)
            if key not in self.names_at.setdefault(address, set()):
                self.names_at[address].add(key)
                self.by_name.setdefault(key, []).append((count, address, named is not None))

        for line in symbols:
            found = SYMBOL.match(line)
            if found:
                name(int(found.group(1), 16), found.group(2))
        address, code, targets = None, [], set()

        def close():
            if address is not None:
                self.code_at[address] = (emptiness(code), targets)

        for line in lines:
            header = HEADER.match(line)
            if header:
                close()
                address, code, targets = int(header.group(1), 16), [], set()
                name(address, header.group(2))
                continue
            instruction = INSTRUCTION.match(line)
            if not instruction or address is None:
                continue
            mnemonic, operands = instruction.group(1), instruction.group(2)
            code.append((mnemonic, operands))
            if mnemonic.startswith(("call", "jmp", "lea")):
                target = TARGET.search(operands)
                if target:
                    targets.add(int(target.group(1), 16))
        close()

    def empty(self, name, parameters=None):
        """"bare" when the function with this name (and this many parameters, when given) returns
        at once, "constant" when it only returns a constant, None when it does work or is not in
        the program (inlined everywhere, or never built into it)."""
        kinds = [self.code_at.get(address, (None, ()))[0] for count, address, named in self.by_name.get(name, ())
                 if named and (parameters is None or count == parameters)]
        if kinds and all(kinds):
            return "bare" if all(kind == "bare" for kind in kinds) else "constant"
        return None

    def calls(self, name):
        """The names of every function that a function of this name calls, jumps to or takes."""
        found = set()
        for _, address, _ in self.by_name.get(name, ()):
            for target in self.code_at.get(address, (None, ()))[1]:
                found |= self.names_at.get(target, set()) if target in self.code_at else set()
        return found


def emptiness(code):
    body = [(m, o) for m, o in code if m.split(".")[0] not in PADDING and not m.startswith("nop") and
            not (m == "xchg" and o.strip() == "%ax,%ax")]
    if not body:
        return None
    first, rest = body[0], body[1:]
    if first[0] in ("ret", "retq") or (first[0] == "repz" and first[1].startswith("ret")):
        return "bare"
    loads = 0
    for mnemonic, operands in body:
        if mnemonic in ("ret", "retq") or (mnemonic == "repz" and operands.startswith("ret")):
            return "constant" if loads else None
        if CONSTANT.match((mnemonic + " " + operands).strip()):
            loads += 1
            continue
        return None
    return None
