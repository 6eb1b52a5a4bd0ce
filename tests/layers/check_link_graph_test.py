#!/usr/bin/env python3
"""The link-graph check on tiny graphs: the circle, the link up and the repeated name it must find,
and the one-way graph it must pass, read from both forms it takes."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_link_graph  # noqa: E402

ORDER = ["zarn_low", "zarn_middle", "zarn_high"]


class LinkGraph(unittest.TestCase):
    def findings(self, lists):
        return check_link_graph.check(check_link_graph.read_link_lists(lists), ORDER)

    def test_a_one_way_graph_passes(self):
        lists = ("zarn_low: ZLIB::ZLIB;zarn_platform_os\nzarn_middle: zarn_low\n"
                 "zarn_high: zarn_low;zarn_middle;Freetype::Freetype\n")
        self.assertEqual(self.findings(lists), [])

    def test_each_fault_is_found(self):
        cases = [
            ("zarn_low: zarn_high\nzarn_middle: zarn_low\nzarn_high: zarn_middle\n",
             ["a circle of 3 libraries: zarn_low, zarn_middle, zarn_high", "zarn_low links zarn_high, a room above it"]),
            ("zarn_low:\nzarn_middle: zarn_low;zarn_high\nzarn_high: zarn_middle\n",
             ["a circle of 2 libraries: zarn_middle, zarn_high", "zarn_middle links zarn_high, a room above it"]),
            ("zarn_low:\nzarn_middle: zarn_middle\nzarn_high:\n",
             ["a circle of 1 library: zarn_middle"]),
            ("zarn_low:\nzarn_middle: zarn_high\nzarn_high:\n", ["zarn_middle links zarn_high, a room above it"]),
            ("zarn_low:\nzarn_middle: zarn_low;zarn_low\nzarn_high: zarn_low\n",
             ["zarn_middle names zarn_low 2 times on its link list"]),
            ("zarn_low:\nzarn_high: zarn_low\n", ["no link list for zarn_middle"]),
        ]
        for lists, expected in cases:
            with self.subTest(lists=lists):
                self.assertEqual(sorted(self.findings(lists)), sorted(expected))

    def test_the_graphviz_form_gives_the_same_edges(self):
        dot = '''digraph "Zarn" {
subgraph clusterLegend {
  legendNode0 [ label = "Executable", shape = egg ];
  legendNode0 -> legendNode1 [ style = solid ];
}
    "node0" [ label = "zarn_low", shape = octagon ];
    "node1" [ label = "zarn_platform_os", shape = octagon ];
    "node0" -> "node1"  // zarn_low -> zarn_platform_os
    "node2" [ label = "zarn_middle", shape = octagon ];
    "node2" -> "node0"  // zarn_middle -> zarn_low
    "node3" [ label = "zarn_high", shape = octagon ];
    "node3" -> "node2"  // zarn_high -> zarn_middle
    "node0" -> "node3"  // zarn_low -> zarn_high
}
'''
        lists = check_link_graph.read_dot(dot)
        self.assertEqual(lists, {"zarn_low": ["zarn_platform_os", "zarn_high"], "zarn_middle": ["zarn_low"],
                                 "zarn_high": ["zarn_middle"]})
        self.assertIn("a circle of 3 libraries: zarn_low, zarn_middle, zarn_high", check_link_graph.check(lists, ORDER))


if __name__ == "__main__":
    unittest.main()
