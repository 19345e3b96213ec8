"""Two checks of src/ that keep its shape, each printing what runs against it as FILE:LINE and exiting
with 1 when anything does.

  check_source.py layers SRC_DIR   every include points down the layers (or stays in its own):
                                   data < widgets < exchange < archives, events, admin < app < tools, main.cpp
  check_source.py engine SRC_DIR   what only SQLite understands (its header, PRAGMA, rowid, sqlite_master,
                                   instr, GLOB, total) stays in its engine units, src/data/sqliteengine.cpp and sqlitefile.cpp;
                                   the PostgreSQL client library (its header, its PQ… calls) stays in
                                   src/data/pgengine.cpp and its connection unit src/data/pgconnection; Qt's SQL classes, which would go round the
                                   engines, are nowhere
"""
import os
import re
import sys

LAYERS = {"data": 0, "widgets": 1, "exchange": 2, "archives": 3, "events": 3, "admin": 3, "app": 4, "tools": 5}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ENGINE = ("data/sqliteengine.cpp", "data/sqlitefile.cpp", "data/sqliteconnection.h")
SERVER_ENGINE = ("data/pgengine.cpp", "data/pgconnection.cpp", "data/pgconnection.h")
SERVER_ONLY = re.compile(r"<libpq-fe\.h>|\bPQ[a-z]\w*\(")
# "#pragma once" is the compiler's, not the engine's: PRAGMA is looked for in capitals.
SQLITE_ONLY = re.compile(r"<QSql\w*>|<sqlite3\.h>|\bPRAGMA\b|\browid\b|\bsqlite_master\b|\binstr\(|\bGLOB\b|\btotal\(")


def layer_of(path):
    """The layer of a path below src/ ("data/x.h"), or None for what is not ours (ui_*.h, moc)."""
    if path == "main.cpp":
        return 5
    return LAYERS.get(path.split("/", 1)[0])


def sources(src):
    """Every header and source below src/, as (path below src/, lines)."""
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                full = os.path.join(folder, name)
                with open(full, encoding="utf-8") as f:
                    yield os.path.relpath(full, src).replace(os.sep, "/"), f.readlines()


def layer_faults(path, lines):
    own = layer_of(path)
    if own is None:
        return [f"src/{path}: lies in no layer (add its folder to the layers)"]
    faults = []
    for number, line in enumerate(lines, 1):
        m = INCLUDE.match(line)
        target = layer_of(m.group(1)) if m else None
        if target is not None and target > own:
            faults.append(f"src/{path}:{number}: includes {m.group(1)}, a layer above {path.split('/')[0]}")
    return faults


def engine_faults(path, lines):
    faults = []
    for number, line in enumerate(lines, 1):
        m = SQLITE_ONLY.search(line)
        if path in ENGINE and m and not m.group(0).startswith("<QSql"):
            continue
        if m and m.group(0).startswith("<QSql"):
            faults.append(f"src/{path}:{number}: {m.group(0)} goes round the engine: use src/data/engine.h")
        elif m:
            faults.append(f"src/{path}:{number}: {m.group(0)} belongs in src/{ENGINE[0]}")
        server = SERVER_ONLY.search(line)
        if server and path not in SERVER_ENGINE:
            faults.append(f"src/{path}:{number}: {server.group(0)} belongs in src/{SERVER_ENGINE[0]}")
    return faults


def main():
    mode, src = sys.argv[1], sys.argv[2]
    check = {"layers": layer_faults, "engine": engine_faults}[mode]
    faults, checked = [], 0
    for path, lines in sources(src):
        checked += 1
        faults += check(path, lines)
    for fault in faults:
        print(fault)
    print(f"{mode}: {checked} files checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
