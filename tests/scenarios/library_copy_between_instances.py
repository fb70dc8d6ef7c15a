"""A library item copied between two running programs: the first makes a PNG picture item from the
Insert tab and copies it from its library panel; the second, whose Paste stays disabled until the
item is announced, pastes it into its own library and saves. The second project's item keeps the
caption, kind, source, extension and the bytes (md5) of the first one's."""

import hashlib
import time
import os
import sqlite3
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402
import library_items as lib  # noqa: E402

PICTURE = "Lighthouse plan"


def new_project(program, title, topic):
    program.window("frame")
    fx.click(program.find("list item", "New Project"))
    fx.fill_new_project(program, [topic], title)
    tree = program.find("tree", "Table of contents")
    fx.click(fx.find(tree, "table cell", topic))


def front(program):
    """Raises the program's windows over the other program's (both stand at the same place)."""
    fx.xdotool("search", "--all", "--pid", str(program.process.pid), "--name", "Folionix",
               "windowraise", "%@")
    time.sleep(0.5)


def library_tree(program):
    """The library panel's tree, its side tab clicked first while the panel is hidden."""
    frame = program.window("frame")
    if not fx.find_all(frame, "tree", "Library"):
        front(program)
        tabs = [a for a in fx.find_all(frame, None, "Library")
                if a.getRoleName() not in ("tree", "panel", "filler", "label", "grouping")]
        fx.check(tabs, "no side tab of the library panel")
        fx.click(tabs[0])
    return program.find("tree", "Library")


def paste_enabled(program):
    home = fx.find(program.window("frame"), "page tab", "Write")
    fx.click(home)
    button = program.find("push button", "Paste")
    return button.getState().contains(fx.pyatspi.STATE_ENABLED)


def scenario():
    home = os.environ["HOME"]
    source = os.path.join(home, "lighthouse.png")
    picture_md5 = lib.png_file(source, width=13, height=7, rgb=(20, 90, 200))
    target = os.path.join(home, "Documents", "received.fxn")

    receiver = fx.Program(log_name="fxn7-receiver")
    new_project(receiver, "Receiving side", "Start")
    tree = library_tree(receiver)
    fx.click(fx.find_all(tree, "table cell")[0])
    fx.check(not paste_enabled(receiver), "Paste is enabled before anything was offered")

    sender = fx.Program(log_name="fxn7-sender")
    new_project(sender, "Copying side", "Welcome")
    editor = sender.find("text", "Topic Editor")
    fx.click(fx.find(sender.window("frame"), "page tab", "Insert"))
    dialog = lib.insert_other(sender, editor, "Insert picture")
    lib.name_item(dialog, PICTURE)
    lib.load_file(sender, dialog, source)
    lib.close_dialog(sender, dialog)
    # The item chosen in the library panel and copied from there.
    tree = library_tree(sender)
    # A click on the current item would open its caption editor: the root is clicked and the
    # item reached by typing its first letters.
    fx.click(fx.find_all(tree, "table cell")[0])
    fx.type_text("Lighth")
    fx.wait_for("the picture focused in the library",
                lambda: any(c.getState().contains(fx.pyatspi.STATE_SELECTED)
                            for c in fx.find_all(tree, "table cell", PICTURE)))
    fx.key("ctrl+c")
    fx.screenshot("sender-copied")
    # The receiver: the item pasted into its library.
    front(receiver)
    tree = library_tree(receiver)
    fx.click(fx.find_all(tree, "table cell")[0])
    fx.key("ctrl+v")
    fx.wait_for("the pasted item in the receiver's library",
                lambda: fx.find_all(library_tree(receiver), "table cell", PICTURE))
    fx.screenshot("receiver-pasted")
    fx.check(paste_enabled(receiver), "Paste is disabled while the item is offered")
    front(receiver)
    fx.click(receiver.find("text", "Topic Editor"))
    fx.save_project_as(receiver, target)
    front(receiver)
    fx.exit_program(receiver)
    # The copying side's project was never saved: it is ended without its question.
    sender.kill()

    db = sqlite3.connect(target)
    rows = db.execute("SELECT idlibraryitems, kind, source, extension FROM libraryitems "
                      "WHERE caption = ?", (PICTURE,)).fetchall()
    fx.check(len(rows) == 1, "the received project holds %d items named %r" % (len(rows), PICTURE))
    item, kind, source_kind, extension = rows[0]
    fx.check_equal((kind, source_kind, extension), (1, 1, "png"), "kind, source and extension")
    content = db.execute("SELECT content FROM libraryitemscontent WHERE idlibraryitems = ?",
                         (item,)).fetchone()
    fx.check(content is not None, "the received item has no content")
    fx.check_equal(hashlib.md5(content[0]).hexdigest(), picture_md5, "the content's md5")


if __name__ == "__main__":
    fx.main(scenario)
