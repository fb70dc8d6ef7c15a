"""F1 in the program's windows opens the manual at the window's page: with Qt Assistant out of
the way the site's page goes to the desktop's browser for HTML, here a stand-in browser (a
desktop entry made the default for text/html) that writes down the file it was given. The
scenario reads the page's title from that file: the topic editor's, the generation window's and
the library item dialog's pages. Its screenshots of the three windows are the manual's pictures
(docs/manual/pictures/)."""

import html
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402

TOPIC = "Berths"


def install_browser(home):
    """The stand-in browser: its command line appended to a file, one line a start."""
    calls = os.path.join(home, "browser-calls.txt")
    script = os.path.join(home, "record-browser.sh")
    with open(script, "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % calls)
    os.chmod(script, 0o755)
    apps = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "record-browser.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Recording browser\n"
                "Exec=%s %%u\nMimeType=text/html;\n" % script)
    with open(os.path.join(os.environ["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\ntext/html=record-browser.desktop\n")
    return calls


def opened_titles(calls):
    """The titles of the pages the browser was given so far, in order."""
    if not os.path.isfile(calls):
        return []
    titles = []
    with open(calls) as f:
        for line in f:
            path = line.strip()
            if path.startswith("file://"):
                path = path[len("file://"):]
            with open(path, encoding="utf-8") as page:
                found = re.search(r"<title>(.*?)</title>", page.read(), re.S)
            titles.append(html.unescape(found.group(1)) if found else "(no title) " + path)
    return titles


def press_f1_and_read(calls, expected):
    before = len(opened_titles(calls))
    fx.key("F1")
    fx.wait_for("the browser given the page %r (pages so far: %r)" % (expected,
                                                                      opened_titles(calls)),
                lambda: len(opened_titles(calls)) > before)
    fx.check_equal(opened_titles(calls)[-1], expected, "the title of the page F1 opened")


def scenario():
    home = os.environ["HOME"]
    calls = install_browser(home)
    # Qt Assistant, where it is installed, would take the collection instead of the browser.
    os.environ["FXN_ASSISTANT"] = ""
    program = fx.Program(log_name="fxn7-help")
    frame = program.window("frame")
    fx.xdotool("search", "--sync", "--name", "^Folionix", "windowmove", "%@", 0, 0,
               "windowsize", "%@", 1600, 1000)
    fx.click(program.find("list item", "New Project"))
    fx.fill_new_project(program, [TOPIC], "Harbour help")

    tree = program.find("tree", "Table of contents")
    fx.click(fx.find(tree, "table cell", TOPIC))
    fx.click(program.find("text", "Topic Editor"))
    press_f1_and_read(calls, "Topics and the editor - Folionix manual")
    fx.screenshot("main-window")

    # The library's "Add item" drop-down: its second entry adds a picture in the item dialog.
    fx.click(fx.find(frame, "page tab", "Home"))
    button = program.find("push button", "Add item")
    fx.open_popup(program, lambda: fx.press(button, "ShowMenu"), "the add item drop-down")
    fx.key("Down", "Down", "Return")
    item = program.window("dialog", contains="library")
    fx.click(fx.find(item, "text", "Library item name"))
    press_f1_and_read(calls, "The library - Folionix manual")
    fx.screenshot("library-item-dialog")
    fx.key("Escape")
    fx.wait_for("the library item dialog to close", lambda: not program.windows("dialog"))

    fx.press(program.find("push button", "Generate help"))
    dialog = program.window("dialog", "Generate documentation")
    fx.click(fx.find(dialog, "tree", "Builds"))
    press_f1_and_read(calls, "Outputs - Folionix manual")
    fx.screenshot("generation-window")
    fx.key("Escape")
    fx.wait_for("the generation window to close", lambda: not program.windows("dialog"))

    fx.choose_exit(program)
    fx.answer_no(program)
    fx.check(program.wait_exit(60) == 0, "fxn7 ended cleanly (log: %s)" % program.log_path)


if __name__ == "__main__":
    fx.main(scenario)
