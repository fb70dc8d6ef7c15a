#!/usr/bin/env python3
"""Writes the benchmark's topic sources: one Markdown file per topic (about 500 words, a list, a
table and links to two other topics' pages) for the project maker, and the same content as a
Sphinx source tree with the same table of contents (chapters of ten topics: a chapter topic and
its nine sub-topics).

The same Markdown is also laid out as a Hugo site (front matter with the caption and the order,
the plainest layouts that show a page: its title, its content, previous and next; pages named
tNNNN.html) and as a MkDocs project (a heading per page, the chapters as the navigation, links
to the pages' sources, the built-in theme).

Usage: make-sources.py <folder> <topics>
Writes <folder>/md/tNNNN.md, <folder>/sphinx/{conf.py,index.rst,tNNNN.rst},
<folder>/hugo/{hugo.toml,layouts/,content/tNNNN.md} and <folder>/mkdocs/{mkdocs.yml,docs/}."""
import os
import random
import sys

WORDS = ("project topic build page index search output table list chapter section content "
         "template script style picture keyword variable condition link author reader help "
         "document format generator compile export import editor library snippet status tag "
         "window contents navigation language version release update change review draft "
         "number letter value option setting default custom simple quick careful").split()


def caption(i):
    return ("Chapter %d" % ((i - 1) // 10 + 1)) if (i - 1) % 10 == 0 else "Topic %d" % i


def links(i, n):
    """The topics topic i links to: the next one and one far away."""
    return sorted({i % n + 1, (i * 37) % n + 1} - {i})


def paragraphs(rnd, i):
    result = []
    for p in range(5):
        words = [rnd.choice(WORDS) for _ in range(88)]
        words[0] = words[0].capitalize()
        if p == 0:
            words[3] = "word%04d" % i  # a word only this topic holds
        result.append(" ".join(words) + ".")
    return result


HUGO_CONFIG = """baseURL = '/'
title = 'Benchmark'
uglyURLs = true
disableKinds = ['taxonomy', 'term', 'RSS', 'sitemap']
"""
HUGO_SINGLE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>{{ .Title }}</title></head>
<body><h1>{{ .Title }}</h1>
{{ .Content }}
<p>{{ with .PrevInSection }}<a href="{{ .RelPermalink }}">{{ .Title }}</a>{{ end }}
{{ with .NextInSection }}<a href="{{ .RelPermalink }}">{{ .Title }}</a>{{ end }}</p>
</body></html>
"""
HUGO_LIST = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>{{ .Title }}</title></head>
<body><h1>{{ .Title }}</h1><ul>
{{ range .Pages }}<li><a href="{{ .RelPermalink }}">{{ .Title }}</a></li>{{ end }}
</ul></body></html>
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    folder, n = sys.argv[1], int(sys.argv[2])
    md, sp = os.path.join(folder, "md"), os.path.join(folder, "sphinx")
    hugo, mk = os.path.join(folder, "hugo"), os.path.join(folder, "mkdocs")
    os.makedirs(md, exist_ok=True)
    os.makedirs(sp, exist_ok=True)
    write(os.path.join(hugo, "hugo.toml"), HUGO_CONFIG)
    write(os.path.join(hugo, "layouts", "_default", "single.html"), HUGO_SINGLE)
    write(os.path.join(hugo, "layouts", "_default", "list.html"), HUGO_LIST)
    write(os.path.join(hugo, "layouts", "index.html"), HUGO_LIST)
    rnd = random.Random(7)
    for i in range(1, n + 1):
        text = paragraphs(rnd, i)
        items = [" ".join(rnd.choice(WORDS) for _ in range(4)) for _ in range(4)]
        rows = [[rnd.choice(WORDS), str(rnd.randint(1, 999)), rnd.choice(WORDS)] for _ in range(3)]
        body = "\n\n".join(text[:3]) + "\n\n"
        body += "".join("- %s\n" % it for it in items) + "\n"
        body += "| Name | Count | Kind |\n|---|---|---|\n"
        body += "".join("| %s |\n" % " | ".join(r) for r in rows) + "\n"
        body += "\n\n".join(text[3:]) + "\n\nSee also: "
        see = " ".join("[%s](t%04d.html)" % (caption(j), j) for j in links(i, n)) + "\n"
        write(os.path.join(md, "t%04d.md" % i), body + see)
        write(os.path.join(hugo, "content", "t%04d.md" % i),
              "---\ntitle: '%s'\nweight: %d\n---\n%s" % (caption(i), i, body + see))
        write(os.path.join(mk, "docs", "t%04d.md" % i),
              "# %s\n\n%s" % (caption(i), body + see.replace(".html)", ".md)")))
        head = "=" * len(caption(i))
        with open(os.path.join(sp, "t%04d.rst" % i), "w") as f:
            f.write("%s\n%s\n\n" % (caption(i), head))
            f.write("\n\n".join(text[:3]) + "\n\n")
            f.write("".join("- %s\n" % it for it in items) + "\n")
            f.write(".. list-table::\n   :header-rows: 1\n\n")
            for r in [["Name", "Count", "Kind"]] + rows:
                f.write("   * - %s\n" % "\n     - ".join(r))
            f.write("\n" + "\n\n".join(text[3:]) + "\n\nSee also:\n")
            f.write(" ".join(":doc:`%s <t%04d>`" % (caption(j), j) for j in links(i, n)) + "\n")
            if (i - 1) % 10 == 0:
                f.write("\n.. toctree::\n\n")
                f.write("".join("   t%04d\n" % j for j in range(i + 1, min(i + 10, n + 1))))
    with open(os.path.join(sp, "index.rst"), "w") as f:
        f.write("Benchmark\n=========\n\n.. toctree::\n   :maxdepth: 2\n\n")
        f.write("".join("   t%04d\n" % i for i in range(1, n + 1, 10)))
    with open(os.path.join(sp, "conf.py"), "w") as f:
        f.write("project = 'Benchmark'\nhtml_theme = 'alabaster'\n")
    nav = ["site_name: Benchmark", "use_directory_urls: false", "theme:", "  name: mkdocs", "nav:"]
    for c in range(1, n + 1, 10):
        nav.append("  - '%s':" % caption(c))
        nav.extend("    - t%04d.md" % j for j in range(c, min(c + 10, n + 1)))
    write(os.path.join(mk, "mkdocs.yml"), "\n".join(nav) + "\n")


if __name__ == "__main__":
    main()
