#!/usr/bin/env python3
"""The manual beside the program as its readers meet it: the web site passes linkchecker, the
Qt Help file holds every page of the site under the namespace its description names and the
collection registers it, the PDF passes qpdf --check and has no dead link, and the generated
pages hold what the program declares (the script API's classes, the usage text)."""
import configparser
import os
import sqlite3
import subprocess
import sys

home = sys.argv[1]
source = os.environ["FXN_SOURCE_DIR"]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


ini = configparser.ConfigParser()
ini.read(os.path.join(home, "manual.ini"))
site = os.path.join(home, ini["site"]["folder"])
pages = sorted(p for p in os.listdir(site) if p.endswith(".html"))
check("welcome.html" in pages and "script-api.html" in pages, "the site's pages: %s" % pages)

links = subprocess.run(["linkchecker", "--no-status", "--no-warnings",
                        os.path.join(site, "index.html")], capture_output=True, text=True)
check(links.returncode == 0 and " 0 errors found" in links.stdout,
      "linkchecker:\n" + links.stdout[-2000:])

qch = os.path.join(home, "folionix.qch")
with sqlite3.connect("file:%s?mode=ro" % qch, uri=True) as db:
    namespace = db.execute("SELECT Name FROM NamespaceTable").fetchone()[0]
    folder = db.execute("SELECT Name FROM FolderTable").fetchone()[0]
    files = {row[0] for row in db.execute("SELECT Name FROM FileNameTable")}
check(namespace == ini["qthelp"]["namespace"] and folder == ini["qthelp"]["folder"],
      "the Qt Help namespace %s/%s against the description" % (namespace, folder))
topics = [p for p in pages if p not in ("index.html", "search.html", "toc.html")]
missing = [p for p in topics if p not in files]
check(not missing, "pages missing from the Qt Help file: %s" % missing)
with sqlite3.connect("file:%s?mode=ro" % os.path.join(home, "folionix.qhc"), uri=True) as db:
    registered = db.execute("SELECT Name, FilePath FROM NamespaceTable").fetchall()
check(registered == [(namespace, "folionix.qch")], "the collection registers %s" % registered)

pdf = os.path.join(home, "folionix.pdf")
qpdf = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
check(qpdf.returncode == 0, "qpdf --check:\n" + qpdf.stdout[-2000:] + qpdf.stderr[-2000:])
dead = subprocess.run([sys.executable, os.path.join(source, "tests", "deadlinks.py"), pdf],
                      capture_output=True, text=True)
check(dead.returncode == 0, "dead links in the PDF:\n" + dead.stdout + dead.stderr)

with open(os.path.join(site, "script-api.html"), encoding="utf-8") as f:
    api = f.read()
for name in ("TFxnTopics", "GetTopicCaption", "FxnProjects"):
    check(name in api, "the script API page lacks " + name)
with open(os.path.join(site, "command-line.html"), encoding="utf-8") as f:
    usage = f.read()
check("-openhelpid" in usage and "exit codes" in usage, "the command-line page lacks the usage")

for failure in failures:
    print("FAILED: " + failure)
sys.exit(1 if failures else 0)
