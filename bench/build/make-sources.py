#!/usr/bin/env python3
"""Writes the benchmark's topic sources: one Markdown file per topic (about 500 words, a list, a
table and links to two other topics' pages) for the project maker, and the same content as a
Sphinx source tree with the same table of contents (chapters of ten topics: a chapter topic and
its nine sub-topics).

Usage: make-sources.py <folder> <topics>
Writes <folder>/md/tNNNN.md and <folder>/sphinx/{conf.py,index.rst,tNNNN.rst}."""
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


def main():
    folder, n = sys.argv[1], int(sys.argv[2])
    md, sp = os.path.join(folder, "md"), os.path.join(folder, "sphinx")
    os.makedirs(md, exist_ok=True)
    os.makedirs(sp, exist_ok=True)
    rnd = random.Random(7)
    for i in range(1, n + 1):
        text = paragraphs(rnd, i)
        items = [" ".join(rnd.choice(WORDS) for _ in range(4)) for _ in range(4)]
        rows = [[rnd.choice(WORDS), str(rnd.randint(1, 999)), rnd.choice(WORDS)] for _ in range(3)]
        with open(os.path.join(md, "t%04d.md" % i), "w") as f:
            f.write("\n\n".join(text[:3]) + "\n\n")
            f.write("".join("- %s\n" % it for it in items) + "\n")
            f.write("| Name | Count | Kind |\n|---|---|---|\n")
            f.write("".join("| %s |\n" % " | ".join(r) for r in rows) + "\n")
            f.write("\n\n".join(text[3:]) + "\n\nSee also: ")
            f.write(" ".join("[%s](t%04d.html)" % (caption(j), j) for j in links(i, n)) + "\n")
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


if __name__ == "__main__":
    main()
