"""A barcode from the Insert tab: a new project with one topic; "Insert another barcode..." opens
the library item dialog, whose "Update barcode..." opens the barcode editor; the QR Code's text
typed into its "Text" row, both dialogs confirmed, so the barcode stands in the topic. The project
saved, the program closed by its own command and the HTML site built with `fxn7 build`: the
topic's page shows a PNG that zbarimg reads back as the typed text."""

import glob
import os
import re
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402
import library_items as lib  # noqa: E402

TITLE = "Barcode tour"
TOPIC = "Labels"
BARCODE = "Ticket code"
TEXT = "HARBOUR-42"


def create(project):
    program = fx.Program(log_name="fxn7-barcode")
    program.window("frame")
    fx.click(program.find("list item", "New Project"))
    fx.fill_new_project(program, [TOPIC], TITLE)

    tree = program.find("tree", "Table of contents")
    fx.click(fx.find(tree, "table cell", TOPIC))
    editor = program.find("text", "Topic Editor")
    fx.click(fx.find(program.window("frame"), "page tab", "Insert"))

    dialog = lib.insert_other(program, editor, "Insert barcode")
    lib.name_item(dialog, BARCODE)
    fx.press(fx.find(dialog, "push button", "Update barcode..."))
    barcode = program.window("dialog", "Barcode Editor")
    grid = fx.find(barcode, None, "Properties")
    # The "Text" row: chosen, edited, its text typed and committed with Ctrl+Return.
    fx.click(fx.find(grid, None, "Text"))
    fx.key("Return")
    time.sleep(0.5)
    fx.type_text(TEXT)
    fx.key("ctrl+Return")
    fx.wait_for("the text in the grid", lambda: fx.find_all(grid, None, TEXT))
    fx.screenshot("barcode-editor")
    fx.press(fx.find(barcode, "push button", "OK"))
    fx.wait_for("the barcode editor to close", lambda: len(program.windows("dialog")) == 1)
    fx.screenshot("barcode-item-dialog")
    lib.close_dialog(program, dialog)
    fx.screenshot("topic-with-barcode")

    fx.click(editor)
    fx.save_project_as(program, project)
    fx.exit_program(program)


def check_site(project):
    out_dir = os.path.join(os.path.dirname(project), "site")
    build = "Build html documentation"
    fx.build(project, build, os.path.join(out_dir, "index.html"))
    read = []
    for page in glob.glob(os.path.join(out_dir, "**", "*.htm*"), recursive=True):
        text = open(page, encoding="utf-8", errors="replace").read()
        for src in re.findall(r'<img[^>]*\bsrc="([^"]+)"', text):
            path = os.path.join(os.path.dirname(page), urllib.parse.unquote(src))
            if os.path.isfile(path) and path.lower().endswith(".png"):
                z = subprocess.run(["zbarimg", "--raw", "-q", path], capture_output=True,
                                   text=True, timeout=60)
                read.append(z.stdout.strip())
    fx.check(TEXT in read, "no picture of the site reads %r with zbarimg (read %s)" % (TEXT, read))


def scenario():
    home = os.environ["HOME"]
    project = os.path.join(home, "Documents", "barcode.fxn")
    create(project)
    check_site(project)


if __name__ == "__main__":
    fx.main(scenario)
