#!/usr/bin/env python3
"""Compares every named colour table, as the program's own lookup gives it (printed by
print_color_tables), with the same table computed here: matplotlib's tables from a fresh
matplotlib.colormaps[name](i, bytes=True)[:3], gray from its rule. Exits 77 (skipped) when
matplotlib is missing.

    color_tables_check.py PRINT_COLOR_TABLES"""
import subprocess
import sys

try:
    import matplotlib
    import matplotlib.cm
except ImportError:
    print("matplotlib is not installed; skipping")
    sys.exit(77)

ENTRIES = 256
MATPLOTLIB_NAMES = ["viridis", "magma", "inferno", "plasma", "cividis", "coolwarm"]
# hot is ColorMap's scale through toBytes; ColorTablesTest compares it with ColorMap itself.
CHECKED_ELSEWHERE = ["hot"]


def matplotlib_table(name):
    cmap = matplotlib.colormaps[name] if hasattr(matplotlib, "colormaps") else matplotlib.cm.get_cmap(name)
    return [tuple(int(byte) for byte in cmap(i, bytes=True)[:3]) for i in range(ENTRIES)]


def reference(name):
    if name == "gray":
        return [(i, i, i) for i in range(ENTRIES)]
    if name in MATPLOTLIB_NAMES:
        return matplotlib_table(name)
    return None


def printed_tables(printer):
    """The tables in the order printed, each as a list of (red, green, blue) by entry."""
    output = subprocess.run([printer], stdout=subprocess.PIPE, check=True, universal_newlines=True).stdout
    tables = {}
    for number, line in enumerate(output.splitlines(), 1):
        name, index, red, green, blue = line.split()
        table = tables.setdefault(name, [])
        if int(index) != len(table):
            sys.exit("line %d: %s entry %s where entry %d belongs" % (number, name, index, len(table)))
        table.append((int(red), int(green), int(blue)))
    return tables


def main():
    tables = printed_tables(sys.argv[1])
    failures = []
    for name in MATPLOTLIB_NAMES + ["gray"]:
        if name not in tables:
            failures.append("%s: not among the program's tables" % name)
    for name, table in tables.items():
        if name in CHECKED_ELSEWHERE:
            continue
        expected = reference(name)
        if expected is None:
            failures.append("%s: no reference here to check it against" % name)
            continue
        if len(table) != ENTRIES:
            failures.append("%s: %d entries instead of %d" % (name, len(table), ENTRIES))
            continue
        wrong = [k for k in range(ENTRIES) if table[k] != expected[k]]
        for k in wrong[:5]:
            failures.append("%s entry %d: %s instead of %s" % (name, k, table[k], expected[k]))
        if len(wrong) > 5:
            failures.append("%s: %d entries differ in all" % (name, len(wrong)))
    if failures:
        print("\n".join(failures))
        return 1
    print("%d tables agree with matplotlib %s and the gray rule (hot is checked by ColorTablesTest)"
          % (len(tables) - len(CHECKED_ELSEWHERE), matplotlib.__version__))
    return 0


if __name__ == "__main__":
    sys.exit(main())
