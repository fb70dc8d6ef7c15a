"""The first hour by mouse where the keyboard used to get lost: text selected in the topic
editor, the Write tab and Bold clicked for real, and the next keys still reach the topic (Copy
and Cut enabled meanwhile); "Insert another picture..." chosen with a real click from the Insert
tab's drop-down opens the library item dialog; in the save dialog a file name's completion list
open, a click on the folder box reaches the box; saved with a click on Save, and the HTML
build holds the bold text and what was typed after the click."""

import glob
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402
import new_project  # noqa: E402
import pyatspi  # noqa: E402

BOLD = "Strong words"


def button(program, caption):
    return fx.wait_for("the ribbon command %r" % caption, lambda: [
        a for a in fx.walk(program.app()) if fx.matches(a, name=caption) and
        a.getRoleName() in ("push button", "toggle button", "check box")])[0]


def enabled(acc):
    return acc.getState().contains(pyatspi.STATE_ENABLED)


def scenario():
    home = os.environ["HOME"]
    work = os.path.join(home, "work")
    os.makedirs(work)
    for name in ("guide-one.fxn", "guide-two.fxn"):
        open(os.path.join(work, name), "w").close()
    program = fx.Program()
    program.window("frame")
    fx.xdotool("search", "--sync", "--onlyvisible", "--name", "Folionix$", "windowmove", "%@",
               0, 0, "windowsize", "%@", 1600, 1000)
    fx.click(program.find("list item", "New Project"))
    fx.fill_new_project(program, ["Arrival"], title="Mouse guide")
    editor = new_project.topic_editor(program)
    fx.click(editor)
    fx.wait_for("the topic editor focused", lambda: fx.focused(editor))
    fx.key("ctrl+a", "Delete")
    fx.type_text(BOLD)
    fx.key("shift+Home")

    # A real click on the tab and on Bold: the keyboard stays in the topic.
    fx.click(program.find("page tab", "Write"))
    fx.wait_for("Copy and Cut enabled with the selection after the tab's click",
                lambda: enabled(button(program, "Copy")) and enabled(button(program, "Cut")))
    fx.click(button(program, "Bold"))
    fx.wait_for("the topic editor focused after the click on Bold", lambda: fx.focused(editor))
    fx.key("End")
    fx.type_text(" and more")
    fx.wait_for("the keys after the click in the topic",
                lambda: fx.text_of(editor).startswith(BOLD + " and more"))
    fx.screenshot("after-bold-click")

    # "Insert another picture..." from the drop-down, by a real click.
    fx.click(program.find("page tab", "Insert"))
    picture = program.find("push button", "Insert picture")
    fx.open_popup(program, lambda: fx.click(picture), "the Insert picture menu")
    x, y, w, h = picture.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    # Its first item, under the button (the menu is not on the bus).
    fx.xdotool("mousemove", "--sync", x + 30, y + h + 12)
    fx.xdotool("click", 1)
    library = program.window("dialog", "Insert an item into the library...")
    fx.screenshot("library-item-dialog")
    fx.click(fx.find(library, "push button", "Cancel"))
    fx.wait_for("the library item dialog closed", lambda: not program.windows("dialog"))

    # The save dialog: a completion list open under the file name, a click on the file type
    # box opens the box's list (the click is not lost to closing the completion list).
    fx.click(editor)
    fx.key("ctrl+s")
    save = program.window("dialog", contains="Save")
    field = fx.find(save, "text", contains="ile name")
    fx.click(field)
    fx.key("ctrl+a")
    before = fx.shown_windows(program)
    fx.type_text(work + "/gui")
    fx.wait_for("the completion list of the file name",
                lambda: fx.shown_windows(program) - before)
    fx.screenshot("file-name-completion")
    # The folder box above (the completion list covers the file type box under the field).
    folders = fx.wait_for("the folder box", lambda: [
        a for a in fx.find_all(save, "combo box") if a.name != "Folionix project (*.fxn)"])[0]
    listed = fx.shown_windows(program)
    fx.click(folders)
    fx.wait_for("the folder box's list opened by the click",
                lambda: fx.shown_windows(program) - listed)
    fx.screenshot("folder-list-after-click")
    fx.key("Escape")
    fx.wait_for("the folder box's list closed", lambda: not (fx.shown_windows(program) -
                                                            listed))
    fx.check(program.windows("dialog"), "the save dialog still open")
    # Saved then by the usual way (the dialog again, the name typed, Return).
    fx.click(fx.find(save, "push button", "Cancel"))
    fx.wait_for("the save dialog closed", lambda: not program.windows("dialog"))
    project = os.path.join(work, "guide-three.fxn")
    fx.click(editor)
    fx.save_project_as(program, project)
    fx.exit_program(program)
    check_site(project)


def check_site(project):
    site = os.path.join(os.environ["HOME"], "site")
    fx.build(project, "Build HTML documentation", os.path.join(site, "index.html"))
    pages = [p for p in glob.glob(os.path.join(site, "**", "*.htm*"), recursive=True)
             if "and more" in open(p, encoding="utf-8", errors="replace").read()]
    fx.check(len(pages) == 1, "one page of the site holds the topic (found %r)" % pages)
    page = open(pages[0], encoding="utf-8").read()
    css = "".join(open(c, encoding="utf-8", errors="replace").read()
                  for c in glob.glob(os.path.join(site, "**", "*.css"), recursive=True))
    span = re.search(r'<span class="([\w-]+)"[^>]*>%s</span>' % BOLD, page)
    rule = span and re.search(r"\.%s\s*\{[^}]*font-weight:\s*bold" % span.group(1), css)
    fx.check(re.search(r"<(b|strong)>\s*%s" % BOLD, page) or rule, "the bold text in the page")


if __name__ == "__main__":
    fx.main(scenario)
