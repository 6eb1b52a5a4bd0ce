#!/usr/bin/env python3
"""The layer check on tiny trees of two rooms and the wiring: each way up planted in them.

The check reads the engine's own sources, which show only the faults they hold today; these cases
show that it finds each form a climb can take and leaves alone the ones that do not climb.
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402


class ForwardDeclarations(unittest.TestCase):
    def tree(self, files):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        root = folder.name
        base = {
            "engine/CMakeLists.txt": "set(ZARN_SUBSYSTEMS low high services)\n",
            "engine/services/EngineWiring.cpp": "// ---- low ----\n// ---- high ----\n",
            "engine/high/Widget.h": "namespace Tools {\nclass Gauge {};\n}\nclass Widget : public Base\n{\n};\n"
                                    "namespace {\nstruct Hidden {};\n}\n",
        }
        base.update(files)
        for path, text in base.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as out:
                out.write(text)
        return root

    def findings(self, low_header, kept=None):
        saved = check_layers.KEPT_DECLARATIONS
        check_layers.KEPT_DECLARATIONS = kept or {}
        try:
            root = self.tree({"engine/low/Low.h": low_header})
            return check_layers.check_declarations(root, check_layers.rooms_in_order(root))
        finally:
            check_layers.KEPT_DECLARATIONS = saved

    def test_a_declaration_of_a_type_only_a_room_above_defines_is_found(self):
        cases = [
            ("class Widget;\n", "engine/low/Low.h:1: low declares Widget, a type of high"),
            ("\n\nstruct Widget;\n", "engine/low/Low.h:3: low declares Widget, a type of high"),
            ("template <class T>\nclass Widget;\n", "engine/low/Low.h:2: low declares Widget"),
            ("namespace Tools { class Gauge; }\n", "engine/low/Low.h:1: low declares Tools::Gauge"),
            ("namespace Outer {\nnamespace Tools {\nclass Gauge;\n}\n}\nnamespace Tools {\nclass Gauge;\n}\n",
             "engine/low/Low.h:7: low declares Tools::Gauge"),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                found = self.findings(text)
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith(expected), found)

    def test_declarations_that_climb_no_room_are_left_alone(self):
        cases = [
            "class Gauge;\n",                                   # another namespace's name
            "namespace Other { class Widget; }\n",              # the same name elsewhere
            "class Hidden;\n",                                  # the room above keeps it to one file
            "class Local;\nclass Local {};\n",                  # a type of the room itself
            "class Holder {\n    class Widget;\n    friend class Widget;\n};\n",  # nested and friends
            "void f() { struct Widget; }\n",                    # inside a function
            "// class Widget;\n/* struct Widget; */\nconst char* s = \"class Widget;\";\n",
            "#define DECLARE \\\n    class Widget;\n",
            "namespace {\nclass Widget;\n}\n",                  # the file's own type
        ]
        for text in cases:
            with self.subTest(text=text):
                self.assertEqual(self.findings(text), [])

    def test_a_kept_declaration_passes_and_one_no_longer_made_is_reported(self):
        kept = {("engine/low/Low.h", "Widget"): "a signature given to a lower class"}
        self.assertEqual(self.findings("class Widget;\n", kept), [])
        self.assertEqual(self.findings("class Other;\n", kept),
                         ["kept declaration engine/low/Low.h -> Widget is gone: take it off the list"])


class PlantedForms(unittest.TestCase):
    """Each form a way up can take, planted in a file of the lower room (engine/low/Low.cpp)."""

    TABLE = ("#pragma once\nstruct JointWiring;\nstruct LowModules {\n    int Row;\n"
             "    static const LowModules& Get() { return sJoints; }\nprivate:\n    friend struct JointWiring;\n"
             "    static LowModules sJoints;\n};\n")

    def findings(self, files):
        root = ForwardDeclarations.tree(self, files)
        # The engine's own exceptions name files the tiny tree does not hold.
        for name, empty in (("KEPT_INCLUDES", set()), ("KEPT_LINKS", set()), ("KEPT_DECLARATIONS", {}),
                            ("KEPT_HOOKS", {}), ("KEPT_FILLS", {})):
            saved = getattr(check_layers, name)
            setattr(check_layers, name, empty)
            self.addCleanup(setattr, check_layers, name, saved)
        return check_layers.check(root, {})

    def assertFound(self, files, expected):
        found = self.findings(files)
        self.assertEqual(len(found), 1, found)
        self.assertIn(expected, found[0])

    def test_an_include_in_angle_brackets(self):
        self.assertFound({"engine/low/Low.cpp": "#include <high/Widget.h>\n"},
                         "engine/low/Low.cpp:1: low includes high/Widget.h, a room above it")

    def test_an_include_relative_to_the_file(self):
        self.assertFound({"engine/low/part/Low.cpp": "#include \"../../high/Widget.h\"\n"},
                         "low includes ../../high/Widget.h, a room above it")
        self.assertFound({"engine/low/Low.cpp": "#include \"../high/Widget.h\"\n"},
                         "low includes ../high/Widget.h, a room above it")

    def test_includes_that_climb_no_room_are_left_alone(self):
        for text in ("#include <vector>\n#include <sys/stat.h>\n", "#include \"Near.h\"\n",
                     "#include \"../low/Other.h\"\n", "#include \"./Other.h\"\n"):
            with self.subTest(text=text):
                self.assertEqual(self.findings({"engine/low/Low.cpp": text}), [])

    def test_a_class_a_parameter_names(self):
        for text in ("void f(class Widget*);\n", "void f(int, struct Widget& w) {\n}\n",
                     "class Holder {\npublic:\n    void Take(class Widget* w);\n};\n",
                     "struct Holder {\n    class Widget* mpWidget;\n};\n",
                     "using Pointer = class Widget*;\n"):
            with self.subTest(text=text):
                self.assertFound({"engine/low/Low.h": text}, "low declares Widget, a type of high")

    def test_class_keys_that_declare_nothing_above_are_left_alone(self):
        for text in ("template <class Widget>\nvoid f(Widget*);\n",
                     "template <template <class> class Widget, class T>\nclass Box;\n",
                     "template <class T, int N, typename... Widget>\nstruct Box {};\n",
                     "class Holder {\n    friend class Widget;\n    class Widget;\n};\n",
                     "void f() {\n    g(static_cast<class Widget*>(nullptr));\n}\n",
                     "enum class Local : int;\nenum class Local : int { One };\n",
                     "void f(class Tools::Gauge*);\n"):
            with self.subTest(text=text):
                self.assertEqual(self.findings({"engine/low/Low.h": text}), [])

    def test_an_opaque_enumeration(self):
        high = {"engine/high/Mode.h": "enum class Mode : int { On };\nenum Level : unsigned { Low };\n"}
        for text, name in (("enum class Mode;\n", "Mode"), ("enum struct Mode : int;\n", "Mode"),
                           ("enum Level : unsigned;\n", "Level")):
            with self.subTest(text=text):
                self.assertFound(dict(high, **{"engine/low/Low.h": text}), "low declares %s, a type of high" % name)

    def test_a_declaration_with_attributes(self):
        for text in ("class [[deprecated]] Widget;\n", "struct alignas(16) Widget;\n",
                     "class __attribute__((visibility(\"default\"))) Widget;\n", "[[maybe_unused]] class Widget;\n",
                     "void f(class [[deprecated]] Widget*);\n"):
            with self.subTest(text=text):
                self.assertFound({"engine/low/Low.h": text}, "low declares Widget, a type of high")

    def test_a_call_into_a_lower_rooms_second_table(self):
        self.assertFound({"engine/low/LowModules.h": self.TABLE,
                          "engine/high/High.cpp": "int f() { return LowModules::Get().Row; }\n"},
                         "engine/high/High.cpp:1: high calls LowModules, the table of low")
        self.assertEqual(self.findings({"engine/low/LowModules.h": self.TABLE,
                                        "engine/low/Low.cpp": "int f() { return LowModules::Get().Row; }\n"}), [])

    def test_the_wiring_room_is_a_room(self):
        self.assertFound({"engine/services/EngineWiring.h": "#pragma once\n",
                          "engine/low/Low.cpp": "#include \"services/EngineWiring.h\"\n"},
                         "low includes services/EngineWiring.h, a room above it")

    def test_an_include_as_the_preprocessor_takes_it(self):
        """Each form names engine/high/Widget.h from a file of the room below."""
        cases = [
            ("a path through another room's folder", "#include \"low/../high/Widget.h\"\n"),
            ("a path through a folder of the file's own", "#include \"../low/../high/Widget.h\"\n"),
            ("a macro", "#define WIDGET \"high/Widget.h\"\n#include WIDGET\n"),
            ("a macro in brackets", "#define WIDGET <high/Widget.h>\n#include WIDGET\n"),
            ("a macro made of pieces", "#define NAME(room) <room/Widget.h>\n#include NAME(high)\n"),
            ("__has_include of the header", "#if __has_include(\"high/Widget.h\")\n#include \"high/Widget.h\"\n#endif\n"),
            ("__has_include of a macro", "#define WIDGET <high/Widget.h>\n#if defined(__has_include) && "
                                         "__has_include(WIDGET)\n#  include WIDGET\n#endif\n"),
            ("a digraph", "%:include \"high/Widget.h\"\n"),
            ("a spaced digraph", "  %:   include <high/Widget.h>\n"),
            ("a line split", "#include \\\n\"high/Widget.h\"\n"),
            ("a comment inside the directive", "#/* up */include /* here */ \"high/Widget.h\"\n"),
        ]
        for name, text in cases:
            with self.subTest(name):
                found = self.findings({"engine/low/Low.cpp": text})
                self.assertEqual(len(found), 1, found)
                self.assertIn("low includes", found[0])
                self.assertIn("high/Widget.h, a room above it", found[0])

    def test_a_header_the_preprocessor_does_not_take_is_left_alone(self):
        for text in ("#define WIDGET \"low/Other.h\"\n#include WIDGET\n",
                     "const char* kText = R\"(\n#include \"high/Widget.h\"\n)\";\n",
                     "const char* kText = R\"up(\n%:include <high/Widget.h>\n)up\";\n",
                     "/*\n#include \"high/Widget.h\"\n*/\n"):
            with self.subTest(text=text):
                self.assertEqual(self.findings({"engine/low/Low.cpp": text, "engine/low/Other.h": "#pragma once\n"}), [])

    def test_an_include_in_a_branch_this_build_does_not_take(self):
        """Another platform, or an includer that defines a name first, takes the branch."""
        cases = [
            "#if __has_include(\"nothing.h\")\n#include \"high/Widget.h\"\n#endif\n",
            "#define UP 0\n%:if UP\n%:include \"high/Widget.h\"\n%:endif\n",
            "#pragma once\n_Pragma(\"GCC diagnostic push\")\n#ifdef _WIN32\n#include \"high/Widget.h\"\n#endif\n",
            "#pragma once\n#if __has_include(<cstdint>)\n#endif\n#ifdef WANTS_WIDGET\n#include \"high/Widget.h\"\n#endif\n",
        ]
        for text in cases:
            with self.subTest(text=text):
                found = self.findings({"engine/low/Low.h": text})
                self.assertEqual(len(found), 1, found)
                self.assertIn("low includes high/Widget.h, a room above it", found[0])

    def test_a_file_the_preprocessor_cannot_read_is_a_finding(self):
        found = self.findings({"engine/low/Low.cpp": "#define NOTHING\n#include NOTHING\n"})
        self.assertEqual(len(found), 1, found)
        self.assertIn("engine/low/Low.cpp: the preprocessor cannot read its includes", found[0])
        # The complaint, not a line of the include tree that names a header "error".
        found = self.findings({"engine/low/Low.cpp": "#include <errno.h>\n#include <argz.h>\n#define NOTHING\n"
                                                     "#include NOTHING\n"})
        self.assertEqual(len(found), 1, found)
        self.assertIn("Low.cpp:4:", found[0])
        self.assertIn("#include expects", found[0])

    def test_the_platform_layer_and_folders_outside_the_rooms(self):
        cases = [
            ({"platform/os/Thing.h": "#include \"low/Low.h\"\n", "engine/low/Low.h": "#pragma once\n"},
             "platform/os/Thing.h:1: the platform layer includes low/Low.h, engine code"),
            ({"platform/os/Thing.cpp": "#include \"../../engine/high/Widget.h\"\n"},
             "platform/os/Thing.cpp:1: the platform layer includes ../../engine/high/Widget.h, engine code"),
            ({"platform/os/Thing.cpp": "#define W <high/Widget.h>\n#include W\n"},
             "platform/os/Thing.cpp: the platform layer includes engine/high/Widget.h, engine code"),
            ({"engine/misc/Thing.h": "#include \"high/Widget.h\"\n"},
             "engine/misc/Thing.h:1: engine/misc, a folder that is no room, includes high/Widget.h of the room high"),
            ({"engine/low/Low.cpp": "#include \"../../tests/low/LowTest.h\"\n", "tests/low/LowTest.h": "\n"},
             "engine/low/Low.cpp:1: low includes ../../tests/low/LowTest.h, a file of the programs above the engine"),
        ]
        for files, expected in cases:
            with self.subTest(expected):
                self.assertEqual(self.findings(files), [expected])
        # Down is the way: a room includes the platform layer, the platform layer itself.
        self.assertEqual(self.findings({"platform/os/Path.h": "#pragma once\n", "platform/os/Path.cpp": "#include \"os/Path.h\"\n",
                                        "engine/low/Low.cpp": "#include \"os/Path.h\"\n"}), [])

    def test_an_include_followed_through_files_the_check_does_not_hold(self):
        """The way up runs through a file of another extension or of a folder outside the engine."""
        cases = [
            ({"engine/low/Low.h": "#include \"Bits.inc\"\n", "engine/low/Bits.inc": "#include \"high/Widget.h\"\n"},
             "engine/low/Low.h:1: low includes engine/high/Widget.h (through engine/low/Bits.inc), a room above it"),
            ({"engine/low/Low.h": "#include \"Up.hpp\"\n", "engine/low/Up.hpp": "#include <high/Widget.h>\n"},
             "engine/low/Low.h:1: low includes engine/high/Widget.h (through engine/low/Up.hpp), a room above it"),
            ({"engine/low/Low.h": "#include \"../../third_party/up/up.h\"\n",
              "third_party/up/up.h": "#include \"deeper.h\"\n", "third_party/up/deeper.h": "#include \"high/Widget.h\"\n"},
             "engine/low/Low.h:1: low includes engine/high/Widget.h (through third_party/up/up.h), a room above it"),
            ({"engine/low/Low.h": "#include \"../../tests/up/Up.inc\"\n", "tests/up/Up.inc": "#include \"high/Widget.h\"\n"},
             "engine/low/Low.h:1: low includes engine/high/Widget.h (through tests/up/Up.inc), a room above it"),
        ]
        for files, expected in cases:
            with self.subTest(expected):
                self.assertIn(expected, self.findings(files))
        self.assertEqual(self.findings({"engine/low/Low.h": "#include \"../../third_party/ok/ok.h\"\n",
                                        "third_party/ok/ok.h": "#include <vector>\n#include \"low/Other.h\"\n",
                                        "engine/low/Other.h": "#pragma once\n"}), [])

    def test_an_include_the_compile_line_forces(self):
        root = ForwardDeclarations.tree(self, {"engine/low/Low.cpp": "int x;\n"})
        for name in ("KEPT_INCLUDES", "KEPT_DECLARATIONS", "KEPT_HOOKS", "KEPT_FILLS"):
            saved = getattr(check_layers, name)
            setattr(check_layers, name, type(saved)())
            self.addCleanup(setattr, check_layers, name, saved)
        commands = os.path.join(root, "compile_commands.json")
        for forced in ("high/Widget.h", os.path.join(root, "pch.hxx")):
            with self.subTest(forced):
                with open(os.path.join(root, "pch.hxx"), "w") as out:
                    out.write("#include \"%s\"\n" % os.path.join(root, "engine/high/Widget.h"))
                with open(commands, "w") as out:
                    json.dump([{"directory": root, "file": os.path.join(root, "engine/low/Low.cpp"),
                                "command": "c++ -I%s/engine -std=c++20 -include %s -o engine/low/CMakeFiles/"
                                           "zarn_low.dir/Low.cpp.o -c engine/low/Low.cpp" % (root, forced)}], out)
                found = check_layers.check(root, {}, commands)
                self.assertEqual(len(found), 1, found)
                self.assertIn("engine/low/Low.cpp: low includes engine/high/Widget.h", found[0])

    def test_what_one_compile_line_brings_in(self):
        """Each way a compile line, one source's own among a room's lines, reaches the room above."""
        root = ForwardDeclarations.tree(self, {"engine/low/Low.cpp": "int x;\n", "engine/low/Two.cpp": "int y;\n"})
        outside = tempfile.TemporaryDirectory()
        self.addCleanup(outside.cleanup)
        for name, text in (("pch.hxx", "#pragma once\n#include \"high/Widget.h\"\n"),
                           ("after/after.h", "#pragma once\n#include \"high/Widget.h\"\n")):
            os.makedirs(os.path.dirname(os.path.join(outside.name, name)), exist_ok=True)
            with open(os.path.join(outside.name, name), "w") as out:
                out.write(text)
        for name in ("KEPT_INCLUDES", "KEPT_DECLARATIONS", "KEPT_HOOKS", "KEPT_FILLS"):
            saved = getattr(check_layers, name)
            setattr(check_layers, name, type(saved)())
            self.addCleanup(setattr, check_layers, name, saved)
        commands = os.path.join(root, "compile_commands.json")
        cases = [
            ("-include high/Widget.h", None),
            ("--include=high/Widget.h", None),
            ("-Wp,-include,high/Widget.h", None),
            ("-imacros high/Widget.h", None),
            ("-include %s/pch.hxx" % outside.name, None),
            ("-idirafter %s/after" % outside.name, "#include \"after.h\"\n"),
        ]
        for flag, text in cases:
            with self.subTest(flag):
                with open(os.path.join(root, "engine/low/Two.cpp"), "w") as out:
                    out.write(text or "int y;\n")
                with open(commands, "w") as out:
                    json.dump([{"directory": root, "file": os.path.join(root, "engine/low/%s.cpp" % name),
                                "command": "c++ -I%s/engine -std=c++20 %s -o engine/low/CMakeFiles/"
                                           "zarn_low.dir/%s.cpp.o -c engine/low/%s.cpp" %
                                           (root, flag if name == "Two" else "", name, name)}
                               for name in ("Low", "Two")], out)
                found = check_layers.check(root, {}, commands)
                self.assertEqual(len(found), 1, found)
                self.assertIn("engine/low/Two.cpp", found[0])
                self.assertIn("high/Widget.h", found[0])
                self.assertIn("a room above it", found[0])

    def test_an_include_by_a_path_outside_the_source_folder(self):
        outside = tempfile.TemporaryDirectory()
        self.addCleanup(outside.cleanup)
        with open(os.path.join(outside.name, "up.h"), "w") as out:
            out.write("#pragma once\n#include \"high/Widget.h\"\n")
        found = self.findings({"engine/low/Low.h": "#pragma once\n#include \"%s/up.h\"\n" % outside.name})
        self.assertEqual(len(found), 1, found)
        self.assertIn("engine/low/Low.h:2: low includes engine/high/Widget.h (through ", found[0])

    def test_a_file_directly_in_engine_is_a_finding(self):
        self.assertEqual(self.findings({"engine/Up.h": "#include \"high/Widget.h\"\n"}),
                         ["engine/Up.h: a file directly in engine/ belongs to no room: put it in the room it serves"])

    def test_a_declaration_a_macro_or_another_kind_of_file_makes(self):
        cases = [
            ({"engine/low/Low.h": "#define DECLARE(kind, name) kind name;\nDECLARE(class, Widget)\n"},
             "engine/low/Low.h:2: low declares Widget"),
            ({"engine/low/Macros.h": "#define DECLARE_CLASS(name) \\\n    class name;\n",
              "engine/low/Low.h": "#include \"Macros.h\"\nDECLARE_CLASS(Widget)\n"},
             "engine/low/Low.h:2: low declares Widget"),
            ({"engine/low/Decl.inc": "#pragma once\nclass Widget;\n", "engine/low/Low.h": "#include \"Decl.inc\"\n"},
             "engine/low/Decl.inc:2: low declares Widget"),
            ({"engine/low/Decl.part": "class Widget;\n", "engine/low/Low.h": "#include \"Decl.part\"\n"},
             "engine/low/Decl.part:1: low declares Widget"),
            ({"engine/low/Low.h": "#pragma once\n#define FORWARD(a, b) class a##b;\nFORWARD(Wid, get)\n"},
             "engine/low/Low.h:3: low declares Widget"),
            ({"engine/low/Low.h": "#define KIND class\n#define FORWARD(n) KIND n;\nFORWARD(Widget)\n"},
             "engine/low/Low.h:3: low declares Widget"),
            ({"engine/low/Low.h": "#define DECLARE_WIDGET class Widget;\nDECLARE_WIDGET\n"},
             "engine/low/Low.h:2: low declares Widget"),
            ({"engine/low/Macros.h": "#define KIND struct\n#define NAMED(a) a##et\n",
              "engine/low/Low.h": "#include \"Macros.h\"\nKIND NAMED(Widg);\n"},
             "engine/low/Low.h:2: low declares Widget"),
        ]
        for files, expected in cases:
            with self.subTest(expected):
                found = self.findings(files)
                self.assertEqual(len(found), 1, found)
                self.assertIn(expected, found[0])
        # Text a #line renames or renumbers is still the file's own; so are lines a backslash splits
        # and what follows a brace left open in a branch no build takes.
        cases = [
            "#pragma once\n#define DECLARE_WIDGET class Widget;\n#line 1 \"<made>\"\nDECLARE_WIDGET\n",
            "#pragma once\n#define DECLARE_WIDGET class Widget;\n#line 1 \"high/Widget.h\"\nDECLARE_WIDGET\n",
            "#pragma once\n#define DECLARE_WIDGET class Widget;\n#line 900\nDECLARE_WIDGET\n",
            "#pragma once\n#if 0\ninline void Never() {\n#endif\n#line 1 \"<made>\"\nclass Widget;\n",
            "#pragma once\n#line 1 \"<made>\"\ncla\\\nss Widget;\n",
            "#pragma once\n#include <cstddef>\n#line 1 \"<made>\"\n#include <cstdint>\nclass Widget;\n",
            # A header only another platform has: the source is all there is to read.
            "#pragma once\n#include \"OtherPlatform.h\"\n#if 0\ninline void Never() {\n#endif\nclass Widget;\n",
            "#pragma once\n#include \"OtherPlatform.h\"\ncla\\\nss Widget;\n",
        ]
        for text in cases:
            with self.subTest(text=text):
                found = self.findings({"engine/low/Low.h": text})
                self.assertEqual(len(found), 1, found)
                self.assertIn("engine/low/Low.h:", found[0])
                self.assertIn("low declares Widget, a type of high", found[0])
        self.assertEqual(self.findings({"engine/low/Low.h": "#define DECLARE(kind, name) kind name;\n"
                                                            "DECLARE(class, Local)\nclass Local {};\n"}), [])

    def test_a_class_a_template_parameter_names(self):
        for text in ("template <class T = class Widget>\nstruct Box;\n",
                     "template <class A, typename B = struct Widget*>\nvoid f();\n",
                     "template <template <class> class H, class T = class Widget>\nclass Box {};\n",
                     "template <struct Widget* P>\nstruct Slot {};\n",
                     "template <struct Widget* P = nullptr>\nstruct Slot;\n",
                     "template <class T, const class Widget& R>\nvoid f();\n",
                     "template <template <struct Widget* P> class H>\nstruct Box;\n"):
            with self.subTest(text=text):
                self.assertFound({"engine/low/Low.h": text}, "low declares Widget, a type of high")

    def test_the_room_a_joint_names_for_its_fill_is_the_wirings(self):
        table = ("struct LowJoints {\n    // Draws the widget (%s).\n    Joint<void()> Draw;\n"
                 "private:\n    friend struct JointWiring;\n};\n")
        wiring = ("// ---- low ----\nvoid JointWiring::Fill()\n{\n    LowJoints::sJoints = LowJoints{\n"
                  "        .Draw = &Widget::Draw,\n    };\n}\n")
        base = {"engine/services/EngineWiring.cpp": wiring}
        self.assertEqual(self.findings(dict(base, **{"engine/low/LowJoints.h": table % "high"})), [])
        self.assertFound(dict(base, **{"engine/low/LowJoints.h": table % "services"}),
                         "engine/low/LowJoints.h:3: LowJoints.Draw names services for its fill, "
                         "but the wiring fills it from high")

    def test_the_renderer_fills_are_compared_with_the_wiring(self):
        wiring = ("// ---- low ----\nvoid JointWiring::Fill()\n{\n    LowJoints::sJoints = LowJoints{\n"
                  "        // Test.One\n        .Draw = &Renderer::Draw,\n        .Pick = {&A::B, nullptr},\n    };\n}\n")
        fills = ("static ScopedJoints<LowJoints>* const kept = new ScopedJoints<LowJoints>();\n"
                 "LowJoints& joints = **kept;\njoints.Draw = %s;\njoints.Pick = {&A::B, nullptr};\n%s")
        base = {"engine/services/EngineWiring.cpp": wiring}
        cases = [
            (fills % ("&Renderer::Draw", ""), []),
            (fills % ("&Renderer::DrawNothing", ""),
             ["tests/joints/RendererFills.cpp:3: fills LowJoints.Draw with &Renderer::DrawNothing, "
              "the wiring with &Renderer::Draw"]),
            (fills % ("&Renderer::Draw", "(**kept).Other = &Other;\n"),
             ["tests/joints/RendererFills.cpp:5: fills LowJoints.Other, which the wiring leaves out"]),
            ("// nothing\n", ["tests/joints/RendererFills.cpp: no fill found to compare with the wiring"]),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(self.findings(dict(base, **{"tests/joints/RendererFills.cpp": text})), expected)




class KeptReads(unittest.TestCase):
    """A kept read stands only while nothing it depends on has changed: a file the compiler would now
    find first, or a word of a response file the line names."""

    def setUp(self):
        for name in ("KEPT_INCLUDES", "KEPT_DECLARATIONS", "KEPT_HOOKS", "KEPT_FILLS"):
            saved = getattr(check_layers, name)
            setattr(check_layers, name, type(saved)())
            self.addCleanup(setattr, check_layers, name, saved)

    def test_a_change_after_a_kept_read_is_read_again(self):
        # What climbs only when included, by a macro: neither a read alone nor the text scan shows it.
        climbing = ("#pragma once\n#define UP \"high/Widget.h\"\n#if __INCLUDE_LEVEL__ > 0\n#include UP\n#endif\n")

        def shadow(root):
            with open(os.path.join(root, "engine/low/low/Base.h"), "w") as out:
                out.write(climbing)

        def respond(root):
            with open(os.path.join(root, "low.rsp"), "a") as out:
                out.write(" -include high/Widget.h\n")

        def change(root):
            with open(os.path.join(root, "engine/low/Base.h"), "a") as out:
                out.write("#include \"Up.h\"\n")
            with open(os.path.join(root, "engine/low/Up.h"), "w") as out:
                out.write(climbing)
        cases = [
            ("a new header found before the one a file includes", shadow, "engine/low/low/Base.h"),
            ("a flag added to a response file", respond, "engine/low/Low.cpp"),
            ("a header changed", change, "engine/low/Up.h"),
        ]
        for name, plant, expected in cases:
            with self.subTest(name):
                root = ForwardDeclarations.tree(self, {"engine/low/Base.h": "#pragma once\nint Base();\n",
                                                       "engine/low/Low.cpp": "#include \"low/Base.h\"\nint x;\n"})
                os.makedirs(os.path.join(root, "engine/low/low"))
                with open(os.path.join(root, "low.rsp"), "w") as out:
                    out.write("-I%s/engine -std=c++20\n" % root)
                commands, cache = os.path.join(root, "compile_commands.json"), os.path.join(root, "kept.json")
                with open(commands, "w") as out:
                    json.dump([{"directory": root, "file": os.path.join(root, "engine/low/Low.cpp"),
                                "command": "c++ @low.rsp -o engine/low/CMakeFiles/zarn_low.dir/Low.cpp.o "
                                           "-c engine/low/Low.cpp"}], out)
                self.assertEqual(check_layers.check(root, {}, commands, cache), [])
                plant(root)
                found = check_layers.check(root, {}, commands, cache)
                self.assertEqual(len(found), 1, found)
                self.assertIn(expected, found[0])
                self.assertIn("high/Widget.h", found[0])
                self.assertIn("a room above it", found[0])


# A lower room's header that registers a function in a slot of its own, through a constructor the
# compiler keeps out of line: each room that registers holds a copy of it.
REGISTRATION = ("inline void (*&Slot())() { static void (*slot)() = nullptr; return slot; }\n"
                "struct Registrar {\n    __attribute__((noinline)) explicit Registrar(void (*f)()) { Slot() = f; }\n};\n")


class LibraryStep(unittest.TestCase):
    """The library step on archives built here from two tiny rooms: each way up that no include or
    declaration shows, but the objects do."""

    def setUp(self):
        for name in ("KEPT_FILLS", "KEPT_START_CALLS"):
            saved = getattr(check_layers, name)
            setattr(check_layers, name, {})
            self.addCleanup(setattr, check_layers, name, saved)

    def archives(self, low, high, optimisation):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        libraries = {}
        for room, texts in (("low", low), ("high", high)):
            # A room of more than one object is given a list of their texts.
            built = []
            for number, text in enumerate([texts] if isinstance(texts, str) else texts):
                source = os.path.join(folder.name, "%s%d.cpp" % (room, number))
                with open(source, "w") as out:
                    out.write(text)
                built.append(source + ".o")
                subprocess.run(["g++", "-std=c++20", optimisation, "-c", source, "-o", built[-1]], check=True)
            libraries[room] = os.path.join(folder.name, "lib%s.a" % room)
            subprocess.run(["ar", "rcs", libraries[room]] + built, check=True)
        return folder.name, libraries

    def findings(self, low, high):
        found = {}
        for optimisation in ("-O0", "-O2"):
            root, libraries = self.archives(low, high, optimisation)
            found[optimisation] = check_layers.check_libraries(root, ["low", "high"], libraries, {})
        return found

    def test_ways_up_the_objects_show(self):
        cases = [
            ("a weak reference the room above fills",
             "void Hook() __attribute__((weak));\nvoid Low() { if (Hook) Hook(); }\n",
             "void Hook() {}\n", "low's library linked with the rooms below it alone lacks 1 symbol(s) of high: Hook()"),
            ("a weak definition the room above defines again",
             "__attribute__((weak)) void Hook() {}\nvoid Low() { Hook(); }\n",
             "void Hook() {}\n", "low's library linked with the rooms below it alone lacks 1 symbol(s) of high: Hook()"),
            ("a slot a global constructor of the room above fills",
             "void (*gSlot)() = nullptr;\nvoid Low() { if (gSlot) gSlot(); }\n",
             "extern void (*gSlot)();\nstatic void High() {}\nstatic struct Fill { Fill() { gSlot = &High; } } sFill;\n",
             "high's global constructors touch 1 variable(s) of the rooms below it: gSlot"),
            ("an inline variable of the room below a global constructor fills",
             "inline void (*gSlot)() = nullptr;\nvoid Low() { if (gSlot) gSlot(); }\n",
             "inline void (*gSlot)() = nullptr;\nstatic void High() {}\nstatic int sFilled = (gSlot = &High, 0);\n",
             "high's global constructors touch 1 variable(s) of the rooms below it: gSlot"),
            ("a slot a start-up function of the room above fills",
             "void (*gSlot)() = nullptr;\nvoid Low() { if (gSlot) gSlot(); }\n",
             "extern void (*gSlot)();\nstatic void High() {}\n"
             "__attribute__((constructor)) static void Fill() { gSlot = &High; }\n",
             "high's global constructors touch 1 variable(s) of the rooms below it: gSlot"),
            ("a setter of the room below a global constructor hands a function of its own",
             "static void (*sSlot)() = nullptr;\nvoid Register(void (*f)()) { sSlot = f; }\nvoid Low() { if (sSlot) sSlot(); }\n",
             "void Register(void (*f)());\nstatic void High() {}\nstatic bool sB = (Register(&High), true);\n",
             "high's global constructors call Register(void (*)()), a function of the rooms below it the check "
             "does not name"),
            ("a setter taking a std::function",
             "#include <functional>\nstd::function<void()> gSlot;\nvoid Register(std::function<void()> f) { gSlot = std::move(f); }\n",
             "#include <functional>\nvoid Register(std::function<void()> f);\nstatic void High() {}\n"
             "namespace { struct R { R() { Register(&High); } } sR; }\n",
             "high's global constructors call Register(std::function<void ()>), a function of the rooms below it "
             "the check does not name"),
            ("an object of the room above handed as an interface",
             "struct Handler { virtual void Run() = 0; };\nHandler* gHandler = nullptr;\n"
             "void Register(Handler& h) { gHandler = &h; }\n",
             "struct Handler { virtual void Run() = 0; };\nvoid Register(Handler& h);\n"
             "namespace { struct Up : Handler { void Run() override {} } sUp;\n"
             "struct R { R() { Register(sUp); } } sR; }\n",
             "high's global constructors call Register(Handler&), a function of the rooms below it the check "
             "does not name"),
            ("a record of function pointers",
             "struct Record { void (*run)(); };\nconst Record* gRecord = nullptr;\n"
             "void Register(const Record* r) { gRecord = r; }\n",
             "struct Record { void (*run)(); };\nvoid Register(const Record* r);\nstatic void High() {}\n"
             "static const Record kRecord{&High};\nnamespace { struct R { R() { Register(&kRecord); } } sR; }\n",
             "high's global constructors call Register(Record const*), a function of the rooms below it the check "
             "does not name"),
            ("a function's address as a void*",
             "void* gSlot = nullptr;\nvoid Register(void* f) { gSlot = f; }\n",
             "void Register(void* f);\nstatic void High() {}\n"
             "namespace { struct R { R() { Register(reinterpret_cast<void*>(&High)); } } sR; }\n",
             "high's global constructors call Register(void*), a function of the rooms below it the check "
             "does not name"),
            ("a setter called by a function of another object of the room",
             "void (*gSlot)() = nullptr;\nvoid Register(void (*f)()) { gSlot = f; }\n",
             ["void Helper();\nnamespace { struct R { R() { Helper(); } } sR; }\n",
              "void Register(void (*f)());\nvoid Step();\nstatic void High() {}\n"
              "void Helper() { Step(); }\nvoid Step() { Register(&High); }\n"],
             "high's global constructors call Register(void (*)()), a function of the rooms below it the check "
             "does not name"),
            ("a registration of the room below that both rooms hold, not inlined",
             REGISTRATION + "static void Low() {}\nstatic Registrar sLow(&Low);\n"
             "void RunRegistered() { if (Slot()) Slot()(); }\n",
             REGISTRATION + "static void High() {}\nstatic Registrar sHigh(&High);\n",
             "high's global constructors touch 1 variable(s) of the rooms below it: Slot()::slot"),
            ("a slot filled by a static's initialiser",
             "void (*gSlot)() = nullptr;\nvoid Low() { if (gSlot) gSlot(); }\n",
             "extern void (*gSlot)();\nstatic void High() {}\nstatic bool sFilled = (gSlot = &High, true);\n",
             "high's global constructors touch 1 variable(s) of the rooms below it: gSlot"),
        ]
        for name, low, high, expected in cases:
            with self.subTest(name):
                for optimisation, found in self.findings(low, high).items():
                    self.assertEqual(found, [expected], optimisation)

    def test_the_libraries_below_the_rooms_a_room_takes_are_on_its_list(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        archives = {}
        for name, text in (("low", "int OsTime();\nint Low() { return OsTime(); }\n"), ("high", "int High() { return 1; }\n"),
                           ("platform_os", "int OsTime() { return 1; }\n"), ("platform_gfx", "int Draw() { return 2; }\n"),
                           ("lua", "int LuaRun() { return 3; }\n")):
            source = os.path.join(folder.name, name + ".cpp")
            with open(source, "w") as out:
                out.write(text)
            subprocess.run(["g++", "-c", source, "-o", source + ".o"], check=True)
            archives[name] = os.path.join(folder.name, "lib%s.a" % name)
            subprocess.run(["ar", "rcs", archives[name], source + ".o"], check=True)
        rooms = {name: archives[name] for name in ("low", "high")}
        others = {name: archives[name] for name in ("platform_os", "platform_gfx", "lua")}
        cases = [
            ("zarn_platform_os", []),
            ("", ["engine/low/CMakeLists.txt: low uses platform_os but its link list leaves it out"]),
            ("zarn_platform_os zarn_lua", ["engine/low/CMakeLists.txt: low links lua but uses nothing of it"]),
            ("zarn_platform", ["engine/low/CMakeLists.txt: low links zarn_platform, all 2 layers, but uses "
                               "platform_os: name those"]),
        ]
        for listed, expected in cases:
            with self.subTest(listed=listed):
                cmake = os.path.join(folder.name, "engine", "low", "CMakeLists.txt")
                os.makedirs(os.path.dirname(cmake), exist_ok=True)
                with open(cmake, "w") as out:
                    out.write("zarn_engine_library(low DEPS %s)\n" % listed)
                self.assertEqual(check_layers.check_libraries(folder.name, ["low", "high"], rooms, {}, others), expected)

    def test_calls_down_are_left_alone(self):
        low = "static int sList[4];\nint gCount;\nvoid Register(int v) { sList[gCount++] = v; }\n"
        high = ("void Register(int v);\nextern int gCount;\n"
                "void Record() { Register(3); }\nint Count() { return gCount; }\n")
        for optimisation, found in self.findings(low, high).items():
            self.assertEqual(found, [], optimisation)

    def test_a_kept_setter_passes_and_one_no_longer_called_is_reported(self):
        low = "static void (*sList[4])();\nint gCount;\nvoid Register(void (*f)()) { sList[gCount++] = f; }\n"
        high = ("void Register(void (*f)());\nstatic void High() {}\n"
                "static struct Record { Record() { Register(&High); } } sRecord;\n")
        check_layers.KEPT_START_CALLS = {"Register": "the way each room records itself"}
        check_layers.KEPT_START_CALLS_USED.clear()
        for optimisation, found in self.findings(low, high).items():
            self.assertEqual(found, [], optimisation)
        check_layers.KEPT_START_CALLS_USED.clear()
        for optimisation, found in self.findings(low, "int High() { return 1; }\n").items():
            self.assertEqual(found, ["kept call Register is no longer made before main: take it off the list"],
                             optimisation)


if __name__ == "__main__":
    unittest.main()
