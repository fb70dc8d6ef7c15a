#!/usr/bin/env python3
"""A compiled help project of the Debian Administrator's Handbook's HTML pages, in copies.

Usage: chm-project.py PAGES OUTPUT COPIES

Copies the folder PAGES (the book's html/en-US/) COPIES times into OUTPUT/1/, OUTPUT/2/, ... and
writes OUTPUT/help.hhp and OUTPUT/toc.hhc: for each copy the book's entry, then its front page's
table of contents (nested definition lists) entry for entry. chmcmd compiles it into
OUTPUT/handbook.chm.
"""
import html
import os
import shutil
import sys
from html.parser import HTMLParser


class Contents(HTMLParser):
    """The table of contents of the front page as (depth, name, address) entries."""

    def __init__(self):
        super().__init__()
        self.entries, self.depth, self.inside, self.link = [], 0, False, None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "dl" and (self.inside or a.get("class") == "toc"):
            self.inside = True
            self.depth += 1
        elif tag == "a" and self.inside and "href" in a:
            self.link = [a["href"], ""]

    def handle_endtag(self, tag):
        if tag == "dl" and self.inside:
            self.depth -= 1
            self.inside = self.depth > 0
        elif tag == "a" and self.link:
            self.entries.append((self.depth, " ".join(self.link[1].split()), self.link[0]))
            self.link = None

    def handle_data(self, data):
        if self.link:
            self.link[1] += data


def entry(name, local):
    return ('<li><object type="text/sitemap"><param name="Name" value="%s">'
            '<param name="Local" value="%s"></object>\n'
            % (html.escape(name), html.escape(local)))


def main(pages, output, copies):
    with open(os.path.join(pages, "index.html"), encoding="utf-8") as f:
        contents = Contents()
        contents.feed(f.read())
    os.makedirs(output, exist_ok=True)
    toc, files = ["<html><body><ul>\n"], []
    for copy in range(1, copies + 1):
        folder = os.path.join(output, str(copy))
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(pages, folder)
        for root, _, names in os.walk(folder):
            files += sorted(os.path.relpath(os.path.join(root, n), output) for n in names)
        toc.append(entry("The Debian Administrator's Handbook (%d)" % copy, "%d/index.html" % copy))
        toc.append("<ul>\n")
        depth = 1
        for level, name, local in contents.entries:
            while depth < level:
                toc.append("<ul>\n")
                depth += 1
            while depth > level:
                toc.append("</ul>\n")
                depth -= 1
            toc.append(entry(name, "%d/%s" % (copy, local)))
        toc.append("</ul>\n" * depth)
    toc.append("</ul></body></html>\n")
    with open(os.path.join(output, "toc.hhc"), "w", encoding="utf-8") as f:
        f.write("".join(toc))
    with open(os.path.join(output, "help.hhp"), "w", encoding="utf-8") as f:
        f.write("[OPTIONS]\nCompiled file=handbook.chm\nContents file=toc.hhc\n"
                "Default topic=1/index.html\nTitle=Handbook\n\n[FILES]\n" + "\n".join(files) + "\n")
    print("%d pages, %d contents entries" % (sum(f.endswith(".html") for f in files),
                                             copies * (1 + len(contents.entries))))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))
