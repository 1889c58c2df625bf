#!/usr/bin/env python3
"""The README's table of update-log lines against the lines the program writes.

Every format string handed to WriteUpdateLog in the program's sources (a literal, or a constant of
the same file) must be described by a row of the one table in the README's update-log section, and
every text that table names must be one the program writes. In the table, <name> stands for one
value the program fills in, a number may stand for one, and ... (the ellipsis) for any text.
"""
import pathlib
import re
import sys

top = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
SOURCES = ["engine", "transfer", "foundation", "run", "host", "dialog", "platform", "crashmon"]
LITERALS = r'((?:L"(?:[^"\\]|\\.)*"\s*)+)'
CALL = re.compile(r"WriteUpdateLog\(\s*(?:" + LITERALS + r"|(k\w+))\s*[,)]")
CONSTANT = r"wchar_t\s+{}\[\]\s*=\s*" + LITERALS + ";"
CONVERSION = re.compile(r"%[-+ #0]*\d*(?:\.\d+)?(?:I64|ll|l|h)?[diouxXsScCp]")
HOLE = "\x00"


def joined(literals):
    return "".join(re.findall(r'L"((?:[^"\\]|\\.)*)"', literals))


def program_formats():
    formats = {}
    for folder in SOURCES:
        for path in sorted((top / folder).rglob("*.cpp")):
            text = path.read_text(encoding="utf-8")
            for call in CALL.finditer(text):
                if call.group(1):
                    literal = joined(call.group(1))
                else:
                    constant = re.search(CONSTANT.format(call.group(2)), text)
                    if not constant:
                        sys.exit(f"{path}: WriteUpdateLog({call.group(2)}, ...) names no constant of the file")
                    literal = joined(constant.group(1))
                formats.setdefault(literal, str(path.relative_to(top)))
    return formats


def readme_table():
    readme = (top / "README.md").read_text(encoding="utf-8").splitlines()
    start = readme.index("## The update log")
    end = next(i for i in range(start + 1, len(readme)) if readme[i].startswith("## "))
    section = readme[start:end]
    codes = next((i for i, line in enumerate(section) if line.startswith("Error codes")), len(section))
    section = section[:codes]
    first = next(i for i, line in enumerate(section) if line.startswith("| line |"))
    rows = []
    i = first + 2
    while i < len(section) and section[i].startswith("|"):
        rows.append(section[i])
        i += 1
    # The log's lines are one table: no row of it after a paragraph.
    stray = [line for line in section[i:] if line.startswith("|")]
    if stray:
        sys.exit("README: the update-log table is split; these rows fall outside it:\n  " + "\n  ".join(stray))
    entries = []
    for row in rows:
        cell = row.split("|")[1]
        entries += re.findall(r"`([^`]+)`", cell)
    return entries


def pattern(entry):
    out = ""
    for part in re.split(r"(<[^>]*>|…|\d+)", entry):
        if not part:
            continue
        if part == "…":
            out += ".*"
        elif part.startswith("<") and part.endswith(">"):
            out += HOLE
        elif part.isdigit():
            out += "(?:" + HOLE + "|" + part + ")"
        else:
            out += re.escape(part)
    return re.compile(out, re.S)


def main():
    formats = program_formats()
    entries = readme_table()
    patterns = [(entry, pattern(entry)) for entry in entries]
    faults = []
    for literal, where in sorted(formats.items()):
        holes = CONVERSION.sub(HOLE, literal)
        if not any(p.fullmatch(holes) for _, p in patterns):
            faults.append(f"the program writes a line the README's table does not describe: {literal}  ({where})")
    for entry, p in patterns:
        if not any(p.fullmatch(CONVERSION.sub(HOLE, literal)) for literal in formats):
            faults.append(f"the README's table names a line the program does not write: {entry}")
    if len(formats) < 40:
        faults.append(f"only {len(formats)} log formats found: the extraction no longer sees the calls")
    for fault in faults:
        print(fault)
    print(f"update log: {len(formats)} formats in the code, {len(entries)} texts in the README's table")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
