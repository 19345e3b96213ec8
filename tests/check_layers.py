"""Checks that every include in src/ points down the layers (or stays in its own layer):

    data < widgets < exchange < archives, events, admin < app < tools, main.cpp

Prints each include that runs up, as FILE:LINE, and exits with 1 when there is one.
Usage: check_layers.py SRC_DIR
"""
import os
import re
import sys

LAYERS = {"data": 0, "widgets": 1, "exchange": 2, "archives": 3, "events": 3, "admin": 3, "app": 4, "tools": 5}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    """The layer of a path below src/ ("data/x.h"), or None for what is not ours (ui_*.h, moc)."""
    top = path.split("/", 1)[0]
    if path == "main.cpp":
        return 5
    return LAYERS.get(top)


def main():
    src = sys.argv[1]
    faults = []
    checked = 0
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(folder, name), src).replace(os.sep, "/")
            own = layer_of(path)
            if own is None:
                faults.append(f"{path}: lies in no layer (add its folder to the layers)")
                continue
            checked += 1
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = layer_of(m.group(1))
                    if target is not None and target > own:
                        faults.append(f"src/{path}:{number}: includes {m.group(1)}, a layer above {path.split('/')[0]}")
    for fault in faults:
        print(fault)
    print(f"{checked} files checked, {len(faults)} includes run up")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
