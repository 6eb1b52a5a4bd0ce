#!/usr/bin/env python3
"""The layer check's reading of forward declarations, on a tiny tree of two rooms.

The check reads the engine's own sources, which show only the faults they hold today; these cases
show that it finds a declaration that climbs and leaves alone the ones that do not.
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


if __name__ == "__main__":
    unittest.main()
