"""The pop-up content editor and auto-completion: a new project of two topics; from the Insert tab's
"Insert another snippet..." the library item dialog's "Update snippet..." opens the "Content
Editor", where the snippet's text is typed and confirmed with OK; the snippet is placed in the
first topic. Then the snippet is opened again from the library panel's "Item properties" and
changed in the pop-up editor. In the topic a word is completed with Ctrl+Space into a link to the
second topic, chosen with Return. Saved, closed, built with `fxn7 build`: the first topic's page
holds the changed snippet text (not the first one) and the link to the second topic's page."""

import glob
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402
from library_items import insert_other, name_item  # noqa: E402

TITLE = "Pop-up tour"
TOPICS = ["Welcome", "Contact"]
SNIPPET = "Opening hours"
FIRST_TEXT = "The office opens at nine."
ADDED_TEXT = " Closed on Sundays."


def content_editor(program):
    return program.window("dialog", "Content Editor")


def type_in_popup(program, text, at_end=True):
    popup = content_editor(program)
    editor = fx.find(popup, "text", "Content Editor")
    fx.click(editor)
    if at_end:
        fx.key("ctrl+End")
    fx.type_text(text)
    fx.wait_for("the typed text in the pop-up editor", lambda: text.strip() in fx.text_of(editor))
    return popup


def confirm_popup(program, popup):
    fx.press(fx.find(popup, "push button", "OK"))
    fx.wait_for("the pop-up editor to close",
                lambda: not [w for w in program.windows("dialog")
                             if w.name == "Content Editor"])


def create(project):
    program = fx.Program(log_name="fxn7-create")
    program.window("frame")
    fx.click(program.find("list item", "New Project"))
    fx.fill_new_project(program, TOPICS, TITLE)

    tree = program.find("tree", "Table of contents")
    fx.click(fx.find(tree, "table cell", TOPICS[0]))
    editor = program.find("text", "Topic Editor")
    fx.click(fx.find(program.window("frame"), "page tab", "Insert"))

    # A new snippet, its text typed in the pop-up editor.
    dialog = insert_other(program, editor, "Insert snippet")
    name_item(dialog, SNIPPET)
    fx.press(fx.find(dialog, "push button", "Update snippet..."))
    popup = type_in_popup(program, FIRST_TEXT)
    fx.screenshot("popup-new-snippet")
    confirm_popup(program, popup)
    page = fx.find(dialog, "text", "Snippet Content")
    fx.wait_for("the snippet page showing the text", lambda: FIRST_TEXT in fx.text_of(page))
    fx.press(fx.find(dialog, "push button", "OK"))
    fx.wait_for("the library item dialog to close", lambda: not program.windows("dialog"))

    # The snippet again, from the library panel: its text changed in the pop-up editor.
    # The library panel hides at the side: its focus key (Ctrl+F4) shows it.
    fx.key("ctrl+F4")
    library = program.find("tree", "Library")
    fx.click(fx.find(library, "table cell", SNIPPET))
    fx.click(fx.find(program.window("frame"), "page tab", "Home"))
    fx.press(program.find("push button", "Item properties"))
    dialog = program.window("dialog", "Edit library item " + SNIPPET)
    fx.press(fx.find(dialog, "push button", "Update snippet..."))
    popup = content_editor(program)
    shown = fx.find(popup, "text", "Content Editor")
    fx.wait_for("the pop-up editor showing the snippet", lambda: FIRST_TEXT in fx.text_of(shown))
    type_in_popup(program, ADDED_TEXT)
    fx.screenshot("popup-changed-snippet")
    confirm_popup(program, popup)
    fx.press(fx.find(dialog, "push button", "OK"))
    fx.wait_for("the library item dialog to close", lambda: not program.windows("dialog"))

    # A link to the second topic, completed from a typed word.
    fx.click(editor)
    fx.key("ctrl+End")
    fx.type_text(" See cont")
    fx.key("ctrl+space")
    completion = program.window(None, "Auto-completion: link to topic...")
    rows = fx.find(completion, None, "Item list")
    fx.wait_for("the second topic offered", lambda: fx.find_all(rows, None, TOPICS[1]))
    fx.screenshot("completion")
    fx.key("Return")
    fx.wait_for("the completion window to close",
                lambda: not fx.find_all(program.app(), None, "Auto-completion: link to topic..."))
    fx.wait_for("the link in the topic", lambda: "See " + TOPICS[1] in fx.text_of(editor))
    fx.screenshot("topic-with-link")

    fx.click(editor)
    fx.save_project_as(program, project)
    fx.exit_program(program)


def check_site(project):
    out_dir = os.path.join(os.path.dirname(project), "site")
    build = "Build html documentation"
    fx.build(project, build, os.path.join(out_dir, "index.html"))
    shutil.copytree(out_dir, os.path.join(fx.output_dir(), "site"), dirs_exist_ok=True)
    shutil.copy(project, fx.output_dir())
    pages = [p for p in glob.glob(os.path.join(out_dir, "**", "*.htm*"), recursive=True)
             if "Closed on Sundays." in open(p, encoding="utf-8", errors="replace").read()]
    fx.check(pages, "no page of %s holds the changed snippet" % out_dir)
    page = open(pages[0], encoding="utf-8", errors="replace").read()
    fx.check(FIRST_TEXT in page, "the page lacks the snippet's first sentence")
    # The text link (not the navigation's rel="next") leads to the second topic's page.
    links = re.findall(r'<a (?![^>]*\brel=)[^>]*href="([^"#]+)[^"]*"[^>]*>\s*%s\s*</a>'
                       % TOPICS[1], page)
    fx.check(links, "the page has no link named %r" % TOPICS[1])
    target = os.path.join(os.path.dirname(pages[0]), links[0])
    fx.check(os.path.isfile(target) and TOPICS[1] in open(target, encoding="utf-8").read(),
             "the link %r leads to no page of %r" % (links[0], TOPICS[1]))


def scenario():
    project = os.path.join(os.environ["HOME"], "Documents", "popup.fxn")
    create(project)
    check_site(project)


if __name__ == "__main__":
    fx.main(scenario)
