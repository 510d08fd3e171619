#!/usr/bin/env python3
"""Fails when a source includes a header of a layer above its own.

The layers, bottom to top: platform, engine/core, engine/data, engine/within, engine/between
(its final/ outputs just above it), engine/run, engine/firstpass, gui. A file may include its own
layer and those below it; the outputs of the two engine builds never include each other.
Usage: check_layers.py [root]   (default: the checkout)
       check_layers.py --self-test
"""
import os
import re
import sys
import tempfile

# Longest prefix first, so that engine/between/final is not taken for engine/between.
LAYERS = [
    ("engine/between/final/", 4.5),
    ("platform/", 0),
    ("engine/core/", 1),
    ("engine/data/", 2),
    ("engine/within/", 3),
    ("engine/between/", 4),
    ("engine/run/", 5),
    ("engine/firstpass/", 6),
    ("gui/", 7),
]
# Layers of one rank order that must stay apart.
APART = {("engine/firstpass/", "engine/between/final/"), ("engine/between/final/", "engine/firstpass/")}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE = (".h", ".hpp", ".cpp", ".cc")


def layer_of(path):
    for prefix, rank in LAYERS:
        if path.startswith(prefix):
            return prefix, rank
    return None, None


def violations(root):
    found = []
    for top in ("platform", "engine", "gui"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith(SOURCE):
                    continue
                full = os.path.join(folder, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                own, own_rank = layer_of(rel)
                if own is None:
                    continue
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target, rank = layer_of(m.group(1))
                        if target is None:
                            continue
                        if rank > own_rank or (own, target) in APART:
                            found.append(f"{rel}:{number}: includes {m.group(1)} ({target} is above {own})"
                                         if rank > own_rank else
                                         f"{rel}:{number}: includes {m.group(1)} ({target} and {own} stay apart)")
    return found


def self_test():
    cases = [
        ("engine/data/a.cpp", '#include "engine/core/b.h"\n', 0),
        ("engine/core/a.cpp", '#include "engine/run/b.h"\n', 1),
        ("engine/between/a.cpp", '  #  include "engine/between/final/b.h"\n', 1),
        ("engine/firstpass/a.cpp", '#include "engine/between/final/b.h"\n', 1),
        ("gui/window/a.cpp", '#include "engine/firstpass/b.h"\n#include <engine/run/c.h>\n', 0),
        ("platform/a.h", '// #include "gui/b.h" is no include\n#include "gui/b.h"\n', 1),
    ]
    failed = 0
    for path, text, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, os.path.dirname(path)))
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
            got = len(violations(root))
        if got != expected:
            print(f"self-test: {path}: {got} violations, expected {expected}")
            failed += 1
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = violations(root)
    for v in found:
        print(v)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
