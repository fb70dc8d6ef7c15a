#!/usr/bin/env python3
"""Dead links in built documents: PDF (read through qpdf --json), DOCX, RTF and Markdown.

Usage: deadlinks.py FILE...

A link inside a document must name a destination or bookmark that the document defines; a
Markdown link a file that exists and, with a fragment, an anchor or heading of that file; a
relative address (no scheme) in any of them a file beside the document. Addresses with a scheme
(https:, mailto:, ...) are not followed. Prints one line per dead link, then a count of the links
checked; exits 1 when a link is dead, 2 when a file cannot be read.
"""
import html
import json
import os
import re
import subprocess
import sys
import urllib.parse
import zipfile

SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


class Checker:
    def __init__(self):
        self.dead = []
        self.checked = 0

    def report(self, path, kind, target):
        self.dead.append("%s: %s %s" % (path, kind, target))

    def relative(self, path, target):
        """A relative address: the file it names (without fragment or query) must exist."""
        self.checked += 1
        name = urllib.parse.unquote(target.split("#", 1)[0].split("?", 1)[0])
        if not name:
            return
        if not os.path.exists(os.path.join(os.path.dirname(path), name)):
            self.report(path, "missing file", target)

    def named(self, path, kind, name, names):
        self.checked += 1
        if name not in names:
            self.report(path, kind, name)


# PDF, through qpdf's JSON (version 2: names "/N", strings "u:text", references "n 0 R").

def pdf_string(value):
    if isinstance(value, str):
        if value.startswith("u:"):
            return value[2:]
        if value.startswith("b:"):
            return bytes.fromhex(value[2:]).decode("latin-1")
        if value.startswith("/"):
            return value[1:]
    return value


def check_pdf(path, checker):
    run = subprocess.run(["qpdf", "--json", "--json-key=qpdf", "--json-key=pages", path],
                         capture_output=True)
    if run.returncode not in (0, 3):
        raise OSError(run.stderr.decode(errors="replace"))
    data = json.loads(run.stdout)
    objects = data["qpdf"][1]

    def value(v):
        while isinstance(v, str) and v.endswith(" R"):
            entry = objects.get("obj:" + v, {})
            v = entry.get("value", entry.get("stream", {}).get("dict"))
        return v

    pages = {p["object"] for p in data["pages"]}
    catalog = value(value(objects["trailer"]["value"])["/Root"])
    names = set()
    dests = value(catalog.get("/Dests"))
    if isinstance(dests, dict):
        names.update(k[1:] for k in dests)

    def walk(node):
        node = value(node)
        if not isinstance(node, dict):
            return
        pairs = value(node.get("/Names")) or []
        names.update(pdf_string(value(pairs[i])) for i in range(0, len(pairs), 2))
        for kid in value(node.get("/Kids")) or []:
            walk(kid)

    walk(value(catalog.get("/Names", {})).get("/Dests") if value(catalog.get("/Names")) else None)

    def destination(dest, where):
        dest = value(dest)
        if isinstance(dest, list):
            checker.checked += 1
            if not dest or dest[0] not in pages:
                checker.report(path, "destination off the pages", where)
        elif dest is not None:
            checker.named(path, "unknown destination", pdf_string(dest), names)

    def link(holder, where):
        holder = value(holder)
        if "/Dest" in holder:
            destination(holder["/Dest"], where)
        action = value(holder.get("/A"))
        if not isinstance(action, dict):
            return
        kind = action.get("/S")
        if kind == "/GoTo":
            destination(action.get("/D"), where)
        elif kind == "/URI":
            uri = pdf_string(value(action.get("/URI")))
            if not SCHEME.match(uri):
                checker.relative(path, uri)
        elif kind in ("/GoToR", "/Launch"):
            target = value(action.get("/F"))
            if isinstance(target, dict):
                target = value(target.get("/UF", target.get("/F")))
            checker.relative(path, pdf_string(target) or "")

    for number, page in enumerate(data["pages"], 1):
        for annot in value(value(page["object"]).get("/Annots")) or []:
            annot = value(annot)
            if annot.get("/Subtype") == "/Link":
                link(annot, "on page %d" % number)

    def outline(item):
        while item:
            item = value(item)
            link(item, "in the outline")
            if "/First" in item:
                outline(item["/First"])
            item = item.get("/Next")

    outlines = value(catalog.get("/Outlines"))
    if isinstance(outlines, dict) and "/First" in outlines:
        outline(outlines["/First"])


# Word: hyperlinks and REF/PAGEREF fields against the bookmarks.

FIELD_TARGET = re.compile(r'^\s*(HYPERLINK|PAGEREF|REF)\s+(.*)$', re.S)
FIELD_ARG = re.compile(r'\\(\w)\s*(?:"([^"]*)"|(\S+))|"([^"]*)"|(\S+)')


def field(path, instruction, bookmarks, checker):
    m = FIELD_TARGET.match(instruction)
    if not m:
        return
    kind, rest = m.groups()
    address, mark, args = None, None, FIELD_ARG.finditer(rest)
    for a in args:
        if a.group(1) == "l":
            mark = a.group(2) if a.group(2) is not None else a.group(3)
        elif a.group(1):
            continue
        elif address is None:
            address = a.group(4) if a.group(4) is not None else a.group(5)
    if kind != "HYPERLINK":
        mark, address = address, None
    if address:  # a location (\l) with an address is in that address
        if not SCHEME.match(address):
            checker.relative(path, address)
    elif mark:
        checker.named(path, "unknown bookmark", mark, bookmarks)


def check_docx(path, checker):
    with zipfile.ZipFile(path) as z:
        parts = [n for n in z.namelist()
                 if re.match(r"word/(document|footnotes|endnotes|header\d*|footer\d*)\.xml$", n)]
        xml = {n: z.read(n).decode("utf-8") for n in parts}
        rels = {}
        for n in parts:
            r = "word/_rels/" + n[5:] + ".rels"
            if r in z.namelist():
                for m in re.finditer(r"<Relationship\s([^>]*)>", z.read(r).decode("utf-8")):
                    a = dict(re.findall(r'(\w+)="([^"]*)"', m.group(1)))
                    rels[(n, a.get("Id"))] = a
    bookmarks = set()
    for text in xml.values():
        bookmarks.update(html.unescape(b) for b in
                         re.findall(r'<w:bookmarkStart\b[^>]*\bw:name="([^"]*)"', text))
    for n, text in xml.items():
        for m in re.finditer(r"<w:hyperlink\b([^>]*)>", text):
            a = dict(re.findall(r'([\w:]+)="([^"]*)"', m.group(1)))
            if "w:anchor" in a and "r:id" not in a:  # with an address, the anchor is in it
                checker.named(path, "unknown bookmark", html.unescape(a["w:anchor"]), bookmarks)
            if "r:id" in a:
                rel = rels.get((n, a["r:id"]))
                if rel is None:
                    checker.report(path, "missing relationship", a["r:id"])
                elif not SCHEME.match(html.unescape(rel.get("Target", ""))):
                    checker.relative(path, html.unescape(rel.get("Target", "")))
        # Complex fields: the instruction runs between "begin" and "separate".
        instruction, depth = [], 0
        for m in re.finditer(r'<w:fldChar\b[^>]*w:fldCharType="(\w+)"|'
                             r'<w:instrText\b[^>]*>([^<]*)</w:instrText>|'
                             r'<w:fldSimple\b[^>]*w:instr="([^"]*)"', text):
            if m.group(3) is not None:
                field(path, html.unescape(m.group(3)), bookmarks, checker)
            elif m.group(1) == "begin":
                depth += 1
                instruction.append("")
            elif m.group(1) in ("separate", "end") and instruction:
                if instruction[-1] is not None:
                    field(path, instruction[-1], bookmarks, checker)
                    instruction[-1] = None
                if m.group(1) == "end":
                    instruction.pop()
            elif m.group(2) is not None and instruction and instruction[-1] is not None:
                instruction[-1] += html.unescape(m.group(2))


def rtf_group_text(rtf, start):
    """The text of the group that is open at start, up to its end: control words dropped,
    escapes decoded, nested groups' text included."""
    out, depth, i = [], 0, start
    while i < len(rtf):
        c = rtf[i]
        if c == "{":
            depth += 1
        elif c == "}":
            if depth == 0:
                break
            depth -= 1
        elif c == "\\":
            n = rtf[i + 1] if i + 1 < len(rtf) else ""
            if n in "\\{}":
                out.append(n)
                i += 1
            elif n == "'":
                out.append(bytes.fromhex(rtf[i + 2:i + 4]).decode("cp1252", errors="replace"))
                i += 3
            else:
                m = re.match(r"\\([a-z]+)(-?\d+)? ?", rtf[i:])
                if m:
                    if m.group(1) == "u" and m.group(2):
                        out.append(chr(int(m.group(2)) % 65536))
                        if rtf[i + m.end():i + m.end() + 1] == "?":
                            i += 1
                    i += m.end() - 1
                else:
                    i += 1
        elif c not in "\r\n":
            out.append(c)
        i += 1
    return "".join(out)


def check_rtf(path, checker):
    with open(path, "rb") as f:
        rtf = f.read().decode("latin-1")
    bookmarks = {rtf_group_text(rtf, m.end()).strip()
                 for m in re.finditer(r"\\\*\\bkmkstart\s?", rtf)}
    for m in re.finditer(r"\\\*\\fldinst\s?", rtf):
        field(path, rtf_group_text(rtf, m.end()), bookmarks, checker)


# Markdown: inline links and pictures, HTML links; anchors, heading ids (GitHub's rule).

MD_LINK = re.compile(r'!?\[(?:[^\]\\]|\\.)*\]\((?:<((?:[^>\\]|\\.)*)>|([^)\s]+))')
HTML_LINK = re.compile(r'<(?:a|img)\b[^>]*?\b(?:href|src)="([^"]*)"', re.I)


def markdown_anchors(text):
    anchors = set(re.findall(r'<a\b[^>]*\b(?:id|name)="([^"]*)"', text))
    seen = {}
    lines = text.splitlines()
    for i, line in enumerate(lines):
        heading = None
        m = re.match(r"^ {0,3}#{1,6}\s+(.*?)\s*#*\s*$", line)
        if m:
            heading = m.group(1)
        elif i > 0 and lines[i - 1].strip() and re.match(r"^ {0,3}(=+|-+)\s*$", line):
            heading = lines[i - 1].strip()
        if heading is None:
            continue
        plain = re.sub(r"\\(.)", r"\1", heading)
        slug = re.sub(r"[^\w\- ]", "", plain.lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        anchors.add(slug if count == 0 else "%s-%d" % (slug, count))
    return anchors


def check_markdown(path, checker, cache={}):
    def anchors_of(file):
        if file not in cache:
            with open(file, encoding="utf-8") as f:
                cache[file] = markdown_anchors(f.read())
        return cache[file]

    with open(path, encoding="utf-8-sig") as f:
        text = f.read()
    text = re.sub(r"(?ms)^ {0,3}(```|~~~).*?^ {0,3}\1[^\n]*$", "", text)  # code blocks
    targets = [m.group(1) if m.group(1) is not None else m.group(2)
               for m in MD_LINK.finditer(text)]
    targets += [html.unescape(t) for t in HTML_LINK.findall(text)]
    for target in targets:
        target = re.sub(r"\\(.)", r"\1", target)
        if SCHEME.match(target):
            continue
        name, _, fragment = target.partition("#")
        name = urllib.parse.unquote(name)
        file = os.path.join(os.path.dirname(path), name) if name else path
        if name:
            checker.relative(path, target)
        if fragment and os.path.exists(file) and file.endswith(".md"):
            checker.named(path, "unknown anchor", urllib.parse.unquote(fragment) + " in " +
                          (name or "this file"), {a + " in " + (name or "this file")
                                                   for a in anchors_of(file)})


CHECKS = {".pdf": check_pdf, ".docx": check_docx, ".rtf": check_rtf, ".md": check_markdown}


def main(files):
    checker = Checker()
    for path in files:
        check = CHECKS.get(os.path.splitext(path)[1].lower())
        if check is None:
            print("%s: not a PDF, DOCX, RTF or Markdown file" % path, file=sys.stderr)
            return 2
        try:
            check(path, checker)
        except (OSError, ValueError, KeyError, zipfile.BadZipFile) as e:
            print("%s: cannot be read: %s" % (path, e), file=sys.stderr)
            return 2
    for line in checker.dead:
        print(line)
    print("%d links checked in %d files, %d dead" % (checker.checked, len(files),
                                                     len(checker.dead)))
    return 1 if checker.dead else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
