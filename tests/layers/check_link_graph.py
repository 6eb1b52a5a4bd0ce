#!/usr/bin/env python3
"""Checks that the engine's libraries link one way, in the order of the rooms.

The graph is read from the link lists CMake gives each engine library (a file of lines
"<library>: <item>;<item>...", written at configure time by tests/layers/CMakeLists.txt) or from
the output of `cmake --graphviz=<file>` (--dot <file>); both hold the same edges. Findings:
  - a circle: libraries that reach each other (a strongly connected part of more than one);
  - a link that runs up: an engine library naming one of a room above it;
  - a library named twice on one link list.
The order is the engine libraries' order as given (lowest first). Each finding is one line; the
exit status is the number of findings (capped).

    check_link_graph.py <link lists file> <library>...
    check_link_graph.py --dot <graphviz file> <library>...
"""

import re
import sys

DOT_NODE = re.compile(r'^\s*"(\w+)"\s*\[\s*label\s*=\s*"([^"]+)"')
DOT_EDGE = re.compile(r'^\s*"(\w+)"\s*->\s*"(\w+)"')


def read_link_lists(text):
    """{library: [linked item, ...]} from "<library>: <item>;<item>" lines."""
    lists = {}
    for line in text.splitlines():
        if ":" not in line:
            continue
        library, items = line.split(":", 1)
        lists[library.strip()] = [item.strip() for item in items.split(";") if item.strip()]
    return lists


def read_dot(text):
    """{library: [linked item, ...]} from a graphviz file that CMake wrote."""
    labels, edges = {}, []
    for line in text.splitlines():
        node = DOT_NODE.match(line)
        if node:
            labels[node.group(1)] = node.group(2)
            continue
        edge = DOT_EDGE.match(line)
        if edge:
            edges.append((edge.group(1), edge.group(2)))
    lists = {}
    for source, target in edges:
        if source in labels and target in labels:
            lists.setdefault(labels[source], []).append(labels[target])
    return lists


def strongly_connected(graph):
    """The strongly connected parts of graph ({node: [node, ...]}), by Tarjan's walk."""
    index, low, stack, on_stack, parts = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for target in graph.get(node, ()):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            part = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                part.append(top)
                if top == node:
                    break
            parts.append(part)

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return parts


def check(lists, order):
    findings = []
    rank = {library: i for i, library in enumerate(order)}
    for library in order:
        if library not in lists:
            findings.append("no link list for %s" % library)
    graph = {library: sorted({t for t in lists.get(library, ()) if t in rank}) for library in order}
    for part in strongly_connected(graph):
        if len(part) > 1 or part[0] in graph[part[0]]:
            part.sort(key=rank.get)
            findings.append("a circle of %d librar%s: %s" %
                            (len(part), "y" if len(part) == 1 else "ies", ", ".join(part)))
    for library in order:
        items = lists.get(library, [])
        for target in items:
            if target in rank and rank[target] >= rank[library] and target != library:
                findings.append("%s links %s, a room above it" % (library, target))
        for item in sorted({i for i in items if items.count(i) > 1}):
            findings.append("%s names %s %d times on its link list" % (library, item, items.count(item)))
    return findings


def main():
    arguments = sys.argv[1:]
    dot = arguments[:1] == ["--dot"]
    if dot:
        arguments = arguments[1:]
    if len(arguments) < 2:
        sys.exit(__doc__)
    text = open(arguments[0]).read()
    lists = read_dot(text) if dot else read_link_lists(text)
    findings = check(lists, arguments[1:])
    for finding in findings:
        print(finding)
    print("%d finding(s)" % len(findings))
    return min(len(findings), 100)


if __name__ == "__main__":
    sys.exit(main())
