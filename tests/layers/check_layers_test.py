#!/usr/bin/env python3
"""The layer check on tiny trees of two rooms and the wiring: each way up planted in them.

The check reads the engine's own sources, which show only the faults they hold today; these cases
show that it finds each form a climb can take and leaves alone the ones that do not climb.
"""

import os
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
                            ("KEPT_HOOKS", {})):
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
        self.assertFound({"engine/low/Low.cpp": "#include \"services/EngineWiring.h\"\n"},
                         "low includes services/EngineWiring.h, a room above it")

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


if __name__ == "__main__":
    unittest.main()
