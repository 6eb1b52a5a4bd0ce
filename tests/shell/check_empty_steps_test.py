#!/usr/bin/env python3
"""The do-nothing step check on tiny trees: what it must find on the paths, and what it must leave."""

import os
import shutil
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_empty_steps.py")

# The start-up file of every tree calls these; each case adds one file of its own.
STARTUP = """
bool GameEngine::Initialize(const char* text)
{
    Setup();
    REPORT_AND_RUN(Prepare);
    audio::Start(1);
    Holder::StartUp();
    engine.mpThing->Member();
    Manager::Get().Update();
    auto* cache = Cache::Get();
    if (cache)
        cache->Manage();
    Base* base = Pick();
    base->Step();
    mpPlayer->Tick();
    RunStep("Ticker::TickAll", Ticker::TickAll);
    RunStep("Agent::SetupPending", &Agent::SetupPending);
    RunStep("Render", Render);
    return true;
}
"""

# (name, text of engine/x/Case.cpp, --quiet list, lines expected that name a finding)
CASES = [
    ("an empty function called by name",
     "void Setup() {}", "", ["Setup does nothing"]),
    ("an empty function called through the report macro",
     "void Prepare() {}", "", ["Prepare does nothing"]),
    ("a stub that only answers true",
     "bool Setup() { return true; }", "", ["Setup does nothing"]),
    ("a stub in a namespace that answers a named result",
     "namespace audio {\nResult Start(int) { return Result::kOk; }\n}", "", ["audio::Start does nothing"]),
    ("an empty member defined inside its class",
     "class Holder {\npublic:\n    static void StartUp() {}\n};", "", ["Holder::StartUp does nothing"]),
    ("an empty function two calls down",
     "void Setup() { Inner(); }\nvoid Inner() { Deepest(); }\nvoid Deepest() {}", "", ["Deepest does nothing"]),
    ("an empty member its class's own member calls by its bare name",
     "void Holder::StartUp() { Helper(); }\nvoid Holder::Helper() {}", "", ["Holder::Helper does nothing"]),
    ("a body that only returns",
     "void Setup() { return; }", "", ["Setup does nothing"]),
    ("a body that only casts a member to void",
     "void Setup() { (void)mOrder; (void)gCount; }", "", ["Setup does nothing"]),
    ("a body that only returns an empty value",
     "Result Setup() { return {}; }", "", ["Setup does nothing"]),
    ("an emptied member of what a getter gives, returning at once",
     "class Manager {\npublic:\n    static Manager& Get();\n    void Update() { return; }\n};", "",
     ["Manager::Update does nothing"]),
    # A step handed to the frame's runner by name, not called where it is named.
    ("a static member handed over by name",
     "void Ticker::TickAll() {}", "", ["Ticker::TickAll does nothing"]),
    ("a static member handed over by its address",
     "void Agent::SetupPending() { return; }", "", ["Agent::SetupPending does nothing"]),
    ("a free function handed over by name",
     "void Render() { (void)gFrame; }", "", ["Render does nothing"]),
    ("a function handed over that does work",
     "void Render() { Draw(gFrame); }", "", []),
    ("a listed one without a reason at its definition",
     "void Setup() {}", "Setup", ["Setup does nothing and says not why"]),
    ("a listed one that does work now",
     "void Setup() { Work(1); }", "Setup", ["Setup is listed"]),
    # Left alone.
    ("a listed one with its reason above it",
     "// Nothing to set up: this platform has no such service.\nvoid Setup() {}", "Setup", []),
    ("a listed one with its reason inside it",
     "void Setup()\n{\n    // Nothing is owed here: no such service.\n}", "Setup", []),
    ("a function that does work",
     "void Setup() { gReady = true; }", "", []),
    ("a getter that answers a variable",
     "int Setup() { return sCount; }", "", []),
    ("an empty function nobody on the paths calls",
     "void Unused() {}", "", []),
    ("an empty member reached through an object whose class nothing names",
     "class Thing {\n    void Member() {}\n};", "", []),
    ("an empty member called on what its class's getter gives",
     "class Manager {\npublic:\n    static Manager& Get();\n    void Update() {}\n};", "", ["Manager::Update does nothing"]),
    ("an empty member called through a pointer declared with auto",
     "void Cache::Manage()\n{\n}\n", "", ["Cache::Manage does nothing"]),
    ("an empty override called through its base",
     "class Base {\npublic:\n    virtual void Step() = 0;\n};\nclass Walker : public Base {\n"
     "    void Step() override {}\n};", "", ["Walker::Step does nothing"]),
    ("an empty member called through a member pointer",
     "class GameEngine {\n    Player* mpPlayer;\n};\nclass Player {\npublic:\n    void Tick() {}\n};", "",
     ["Player::Tick does nothing"]),
    ("an interface's empty default and a kind's constant answer",
     "class Base {\npublic:\n    virtual void Step() {}\n};\nclass Walker : public Base {\n"
     "    bool Has() override { return false; }\n};\nvoid Setup() { Walker w; w.Has(); }", "", []),
    ("an empty periodic call of a class inside a namespace, reached through the base's list",
     "class Periodic {\npublic:\n    virtual void PeriodicCall() = 0;\n    static void CallAll();\n    Periodic* next;\n};\n"
     "void Periodic::CallAll()\n{\n    for (Periodic* p = sHead; p != nullptr; p = p->next)\n        p->PeriodicCall();\n}\n"
     "namespace Physics {\nclass State : public Periodic {\n    void PeriodicCall() override {}\n};\n}\n"
     "void Setup() { Periodic::CallAll(); }", "", ["Physics::State::PeriodicCall does nothing"]),
    ("an emptied member of a nested class, reached by a range-for reference",
     "class FootSteps {\npublic:\n    class FootStepMonitor {\n    public:\n        bool Update();\n    };\n"
     "    void Update();\n    DCArray<FootStepMonitor> mMonitors;\n};\n"
     "bool FootSteps::FootStepMonitor::Update() { return false; }\n"
     "void FootSteps::Update()\n{\n    for (FootStepMonitor& monitor : mMonitors)\n        monitor.Update();\n}\n"
     "void Setup() { FootSteps* steps = Find(); steps->Update(); }", "",
     ["FootSteps::FootStepMonitor::Update does nothing"]),
    ("an emptied override reached through a holder of its base",
     "class DlgNodeInstance {\npublic:\n    virtual int Update();\n};\n"
     "class DlgNodeInstanceWait : public DlgNodeInstance {\n    int Update() override;\n};\n"
     "int DlgNodeInstance::Update() { ++mCount; return 0; }\n"
     "int DlgNodeInstanceWait::Update() { return kFinished; }\n"
     "void Setup() { Ptr<DlgNodeInstance> node = Find(); node->Update(); }", "",
     ["DlgNodeInstanceWait::Update does nothing"]),
    ("inline bodies of an empty statement, an empty block and work under a false condition",
     "class Thing {\npublic:\n    static Thing& Get();\n    void Member();\n};\n"
     "class Manager {\npublic:\n    static Manager& Get();\n    void Update() { ; (void)mShow; }\n};\n"
     "class Cache {\npublic:\n    static Cache* Get();\n    void Manage() { if (false) Work(); {} }\n};", "",
     ["Manager::Update does nothing", "Cache::Manage does nothing"]),
    ("an empty constructor",
     "void Setup() { Holder::Holder(); }\nclass Holder {\npublic:\n    Holder() {}\n};", "", []),
    ("a commented-out call",
     "// Setup();\nvoid Other() {}", "", []),
]


# Built cases: the tree is compiled (optimised, nothing folded into its callers) and the check
# judges the program. The start-up calls Run, which goes ten calls deep to Step10.
BUILT_STARTUP = "void Run(int n);\nint main(int argc, char**)\n{\n    Run(argc);\n    return 0;\n}\n"
CHAIN = "".join("void Step%d() { ++gWork; Step%d(); }\n" % (k, k + 1) for k in range(9, 0, -1))
BUILT_HEAD = "int gWork;\nvoid Step10();\n" + CHAIN + "void Run(int n) { gWork = n; Step1(); }\n"
VIRTUAL = ("struct Base {\n    virtual void Tick() = 0;\n    virtual bool Has() { return true; }\n"
           "    virtual ~Base() = default;\n};\n"
           "struct Walker : Base {\n    void Tick() override %s\n    bool Has() override { return false; }\n};\n"
           "Base* Pick() { static Walker w; return &w; }\n"
           "void Step10() { Base* base = Pick(); base->Tick(); if (base->Has()) ++gWork; }\n")
# (name, text after the chain, lines expected that name a finding)
BUILT_CASES = [
    ("an empty step ten calls deep", "void Step10() {}", ["Step10 does nothing"]),
    ("a body of one empty statement", "void Step10() { ; }", ["Step10 does nothing"]),
    ("a body that returns void cast from zero", "void Step10() { return (void)0; }", ["Step10 does nothing"]),
    ("a body whose work never runs", "void Step10() { if (false) ++gWork; }", ["Step10 does nothing"]),
    ("an inline override that only returns, called through its base", VIRTUAL % "{ return; }",
     ["Walker::Tick does nothing"]),
    # Left alone.
    ("a step ten calls deep that works", "void Step10() { gWork *= 3; }", []),
    ("an override that works and one that answers a constant", VIRTUAL % "{ gWork += 2; }", []),
]


def compiler():
    """The C++ compiler the build uses (handed in by the test's command), and objdump and nm."""
    found = os.environ.get("CXX") or (sys.argv[1] if len(sys.argv) > 1 else "c++")
    for tool in (found, "objdump", "nm"):
        if not shutil.which(tool):
            return None
    return found


def run_built(case_text, cxx):
    with tempfile.TemporaryDirectory() as root:
        for folder in ("engine/shell", "engine/x", "platform"):
            os.makedirs(os.path.join(root, folder))
        for name in ("GameEngineLoop.cpp", "Application.cpp"):
            open(os.path.join(root, "engine/shell", name), "w").close()
        startup = os.path.join(root, "engine/shell/GameEngineStartup.cpp")
        with open(startup, "w") as f:
            f.write(BUILT_STARTUP)
        case = os.path.join(root, "engine/x/Case.cpp")
        with open(case, "w") as f:
            f.write(BUILT_HEAD + case_text + "\n")
        program = os.path.join(root, "program")
        built = subprocess.run([cxx, "-std=c++20", "-O2", "-fno-inline", "-o", program, startup, case],
                               capture_output=True, text=True)
        if built.returncode != 0:
            return -1, built.stderr
        result = subprocess.run([sys.executable, CHECK, root, "--binary", program, "--quiet", "", "--answers", ""],
                                capture_output=True, text=True)
        return result.returncode, result.stdout


def findings_of(output):
    return [line for line in output.splitlines() if "does nothing" in line and ": " in line
            and (" on the " in line or "says not why" in line) or "is listed" in line]


def run(case_text, quiet):
    with tempfile.TemporaryDirectory() as root:
        for folder in ("engine/shell", "engine/x", "platform"):
            os.makedirs(os.path.join(root, folder))
        for name in ("GameEngineLoop.cpp", "Application.cpp"):
            open(os.path.join(root, "engine/shell", name), "w").close()
        with open(os.path.join(root, "engine/shell/GameEngineStartup.cpp"), "w") as f:
            f.write(STARTUP)
        with open(os.path.join(root, "engine/x/Case.cpp"), "w") as f:
            f.write(case_text + "\n")
        result = subprocess.run([sys.executable, CHECK, root, "--quiet", quiet, "--answers", ""],
                                capture_output=True, text=True)
        return result.returncode, result.stdout


def judged(name, status, output, expected):
    findings = findings_of(output)
    ok = status == len(expected) and len(findings) == len(expected) and all(
        any(want in line for line in findings) for want in expected)
    if not ok:
        print(f"FAIL {name}: status {status}, expected {expected}\n{output}")
    return ok


def main():
    failures = 0
    for name, text, quiet, expected in CASES:
        failures += not judged(name, *run(text, quiet), expected)
    print(f"{len(CASES) - failures} of {len(CASES)} cases as expected")
    cxx = compiler()
    if cxx is None:
        print("FAIL no C++ compiler, objdump or nm to build the compiled cases with")
        return 1
    built_failures = 0
    for name, text, expected in BUILT_CASES:
        built_failures += not judged(name, *run_built(text, cxx), expected)
    print(f"{len(BUILT_CASES) - built_failures} of {len(BUILT_CASES)} compiled cases as expected")
    return 1 if failures or built_failures else 0


if __name__ == "__main__":
    sys.exit(main())
