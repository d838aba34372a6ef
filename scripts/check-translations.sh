#!/usr/bin/env bash
# Checks the German catalogue against the sources: runs the catalogue update into a temporary
# copy of resources/translations/merovan_de.ts (the file itself is left alone) and fails when a
# text has no translation, a translation is unfinished, or lupdate cannot extract a call.
# Prints context and source text of each missing one. LUPDATE overrides the tool's path.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
lupdate="${LUPDATE:-/usr/lib/qt6/bin/lupdate}"
catalogue="$root/resources/translations/merovan_de.ts"
dirs=(app core device project plot operations table import migration mail macro bluetooth)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$catalogue" "$work/merovan_de.ts"

paths=()
for d in "${dirs[@]}"; do
  [ -d "$root/$d" ] && paths+=("$d")
done
(cd "$root" && "$lupdate" -extensions cpp,h,ui,qml -locations none -no-obsolete "${paths[@]}" \
  -ts "$work/merovan_de.ts") >"$work/lupdate.log" 2>&1 || {
  cat "$work/lupdate.log"
  echo "translations: lupdate failed" >&2
  exit 1
}

python3 - "$work/merovan_de.ts" "$work/lupdate.log" "$root/" "${paths[@]}" <<'EOF'
import os
import re
import sys
import xml.etree.ElementTree as ET

ts_path, log_path, root = sys.argv[1:4]
folders = sys.argv[4:]

def full(element):
    # lupdate writes characters XML cannot hold (a carriage return) as <byte value="xd"/>.
    if element is None:
        return None
    parts = [element.text or ""]
    for child in element:
        if child.tag == "byte":
            parts.append(chr(int(child.get("value", "x0")[1:], 16)))
        parts.append(child.tail or "")
    return "".join(parts)

def shown(text):
    return (text or "").replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n").replace("\t", "\\t")

# Every line of lupdate's output that names a source line is a call it could not extract
# ("tr() cannot be called without context", "Class 'X' lacks Q_OBJECT macro", ...).
warnings = []
with open(log_path, encoding="utf-8", errors="replace") as log:
    for line in log:
        line = line.rstrip("\n")
        head = line.split(": ", 1)[0]
        if ":" in head and head.rsplit(":", 1)[1].isdigit():
            warnings.append(line.replace(root, ""))

# A function or lambda that only passes its argument on to translate() hides every text it is
# called with from lupdate, without a warning.
helper = re.compile(r'(?:QString\s+(\w+)\s*\(|\b(\w+)\s*=\s*\[[^\]]*\]\s*\()\s*const\s+char\s*\*\s*(\w+)\s*\)'
                    r'[^{;]*\{\s*return\s+(?:QCoreApplication::translate|QObject::tr)\s*\(\s*(?:"[^"]*"\s*,\s*)?\3\s*\)\s*;\s*\}')
for folder in folders:
    for base, _, names in os.walk(os.path.join(root, folder)):
        for name in sorted(names):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(base, name)
            text = open(path, encoding="utf-8", errors="replace").read()
            for m in helper.finditer(text):
                line = text.count("\n", 0, m.start()) + 1
                warnings.append("%s:%d: translation helper '%s' hides its texts from lupdate"
                                % (path.replace(root, ""), line, m.group(1) or m.group(2)))

missing, unfinished = [], []
for context in ET.parse(ts_path).getroot().iter("context"):
    name = context.findtext("name")
    for message in context.iter("message"):
        translation = message.find("translation")
        kind = translation.get("type") if translation is not None else None
        if kind in ("vanished", "obsolete"):
            continue
        forms = translation.findall("numerusform") if translation is not None else []
        texts = [full(f) for f in forms] if forms else [full(translation)]
        entry = "  %s | %s" % (name, shown(full(message.find("source"))))
        comment = message.findtext("comment")
        if comment:
            entry += "  (comment: %s)" % shown(comment)
        if any(not t for t in texts):
            missing.append(entry)
        elif kind == "unfinished":
            unfinished.append(entry + "  -> " + shown(" / ".join(texts)))

for title, rows in (("missing translations (context | source)", missing),
                    ("unfinished translations (context | source -> translation)", unfinished),
                    ("calls lupdate cannot extract", ["  " + w for w in warnings])):
    if rows:
        print("%s:" % title)
        print("\n".join(rows))
for line in open(log_path, encoding="utf-8", errors="replace"):
    if "obsolete entries" in line:
        print("note: the catalogue update would drop entries no longer in the sources:%s" % line.rstrip())
print("translations: %d missing, %d unfinished, %d unextractable" % (len(missing), len(unfinished), len(warnings)))
sys.exit(1 if missing or unfinished or warnings else 0)
EOF
