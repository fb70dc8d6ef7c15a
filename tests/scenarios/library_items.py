"""Library items from the Insert tab: a new project with one topic, then a PNG picture, a snippet
and a variable each made in the library item dialog through the tab's "Insert another ..."
commands and so placed in the topic; the project saved, the program closed by its own command
and the HTML site built with `fxn7 build`. The topic's page shows the picture (a file with the
source's md5), the snippet's text and the variable's value."""

import glob
import hashlib
import os
import re
import shutil
import struct
import sys
import time
import urllib.parse
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402

TITLE = "Library tour"
TOPIC = "Welcome"
PICTURE = "Harbour map"
SNIPPET = "Opening hours"
SNIPPET_TEXT = "The office opens at nine."
VARIABLE = "Harbour master"
VALUE = "Ada Lovelace"


def png_file(path, width=9, height=6, rgb=(200, 30, 60)):
    """A small PNG of one colour, written byte by byte."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    data = (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)
    return hashlib.md5(data).hexdigest()


def insert_other(program, editor, menu_button):
    """Opens an Insert tab drop-down with the caret in the topic and runs its first entry,
    "Insert another ..."; answers the library item dialog it opens."""
    fx.click(editor)
    fx.key("ctrl+End")
    button = program.find("push button", menu_button)
    # The drop-down's first entry, just below the button, is its "Insert another ..." command.
    fx.open_popup(program, lambda: fx.press(button, "ShowMenu"), "the %r drop-down" % menu_button)
    x, y, w, h = button.queryComponent().getExtents(fx.pyatspi.DESKTOP_COORDS)
    fx.xdotool("mousemove", "--sync", x + 30, y + h + 12)
    time.sleep(0.3)
    fx.xdotool("click", 1)
    return program.window("dialog", "Insert an item into the library...")


def name_item(dialog, name):
    field = fx.find(dialog, "text", "Library item name")
    fx.click(field)
    fx.key("ctrl+a")
    fx.type_text(name)
    fx.wait_for("the name %r" % name, lambda: fx.text_of(field) == name)


def load_file(program, dialog, path):
    """Loads a file into the item dialog through its "Load file..." dialog."""
    fx.press(fx.find(dialog, "push button", "Load file..."))
    files = program.window("dialog", "Load file")
    fx.click(fx.find(files, "text", contains="ile name"))
    fx.key("ctrl+a")
    fx.type_text(path)
    fx.key("Return")
    fx.wait_for("the file dialog to close", lambda: len(program.windows("dialog")) == 1)


def close_dialog(program, dialog):
    fx.press(fx.find(dialog, "push button", "OK"))
    fx.wait_for("the library item dialog to close",
                lambda: not program.windows("dialog"))


def new_project_with_picture(log_name, title, topic, name, picture):
    """Starts the program on a new project of one topic holding a picture inserted through the
    library item dialog; answers the program, its frame and the topic editor."""
    program = fx.Program(log_name=log_name)
    frame = program.window("frame")
    fx.xdotool("search", "--sync", "--name", "^Folionix", "windowmove", "%@", 0, 0,
               "windowsize", "%@", 1600, 1000)
    fx.click(program.find("list item", "New Project"))
    fx.fill_new_project(program, [topic], title)
    tree = program.find("tree", "Table of contents")
    fx.click(fx.find(tree, "table cell", topic))
    editor = program.find("text", "Topic Editor")
    fx.click(fx.find(frame, "page tab", "Insert"))
    dialog = insert_other(program, editor, "Insert picture")
    name_item(dialog, name)
    load_file(program, dialog, picture)
    close_dialog(program, dialog)
    return program, frame, editor


def create(project, picture):
    program = fx.Program(log_name="fxn7-create")
    program.window("frame")
    fx.click(program.find("list item", "New Project"))
    fx.fill_new_project(program, [TOPIC], TITLE)

    tree = program.find("tree", "Table of contents")
    fx.click(fx.find(tree, "table cell", TOPIC))
    editor = program.find("text", "Topic Editor")
    fx.click(fx.find(program.window("frame"), "page tab", "Insert"))

    # The picture: its file loaded in the dialog.
    dialog = insert_other(program, editor, "Insert picture")
    name_item(dialog, PICTURE)
    load_file(program, dialog, picture)
    fx.wait_for("the picture named in the dialog",
                lambda: fx.find_all(dialog, "label", picture) or
                fx.find_all(dialog, None, contains=os.path.basename(picture)))
    fx.screenshot("picture-dialog")
    close_dialog(program, dialog)

    # The snippet: its text typed into the snippet page.
    dialog = insert_other(program, editor, "Insert snippet")
    name_item(dialog, SNIPPET)
    content = fx.find(dialog, "text", "Snippet Content")
    fx.click(content)
    fx.type_text(SNIPPET_TEXT)
    fx.wait_for("the snippet's text", lambda: SNIPPET_TEXT in fx.text_of(content))
    fx.screenshot("snippet-dialog")
    close_dialog(program, dialog)

    # The variable: its value typed.
    dialog = insert_other(program, editor, "Insert variable")
    name_item(dialog, VARIABLE)
    value = fx.find(dialog, "text", "Variable value")
    fx.click(value)
    fx.type_text(VALUE)
    fx.wait_for("the variable's value", lambda: fx.text_of(value) == VALUE)
    close_dialog(program, dialog)

    fx.screenshot("topic-with-items")

    fx.click(editor)
    fx.save_project_as(program, project)
    fx.exit_program(program)


def check_site(project, picture_md5):
    out_dir = os.path.join(os.path.dirname(project), "site")
    build = "Build html documentation"
    fx.build(project, build, os.path.join(out_dir, "index.html"))
    # The site and the project stay beside the screenshots.
    shutil.copytree(out_dir, os.path.join(fx.output_dir(), "site"), dirs_exist_ok=True)
    shutil.copy(project, fx.output_dir())
    pages = [p for p in glob.glob(os.path.join(out_dir, "**", "*.htm*"), recursive=True)
             if SNIPPET_TEXT in open(p, encoding="utf-8", errors="replace").read()]
    fx.check(pages, "no page of %s holds the snippet's text" % out_dir)
    page = open(pages[0], encoding="utf-8", errors="replace").read()
    fx.check(VALUE in page, "the topic's page lacks the variable's value")
    # The picture the page shows is a file of the site with the source's bytes.
    shown = [urllib.parse.unquote(src) for src in re.findall(r'<img[^>]*\bsrc="([^"]+)"', page)]
    sums = {}
    for src in shown:
        path = os.path.join(os.path.dirname(pages[0]), src)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                sums[src] = hashlib.md5(f.read()).hexdigest()
    fx.check(picture_md5 in sums.values(),
             "no picture the page shows has the source's md5 %s (read %s)" % (picture_md5, sums))


def scenario():
    home = os.environ["HOME"]
    picture = os.path.join(home, "harbour-map.png")
    picture_md5 = png_file(picture)
    project = os.path.join(home, "Documents", "library.fxn")
    create(project, picture)
    check_site(project, picture_md5)


if __name__ == "__main__":
    fx.main(scenario)
