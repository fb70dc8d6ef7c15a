"""Writing a topic as an author does: a new project of two topics, English spelling enabled in
"Spelling options"; in the first topic a text made bold from the ribbon, a link to the second
topic made through the hyperlink dialog, a misspelled word corrected from the context menu (the
Menu key), and an IF html / ELSE / END condition around two paragraphs through the condition
dialog; a Markdown file dragged from another program's window and dropped below the text;
saved, closed, and the HTML site built with `fxn7 build`: the page holds the bold text, a link to
the second topic's page, the corrected word, only the IF part and the dropped file's text."""

import glob
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402
import new_project  # noqa: E402

FIRST, SECOND = "Overview", "Details"
SECOND_TEXT = "The details live here."
BOLD = "Strong words"
LINK = "Read the details"
MISSPELLED, CORRECTED = "recieve", "receive"
SENTENCE = "We %s letters daily."
WEB_ONLY = "Shown on the web"
DROPPED = "Dropped from the notes file"
ELSEWHERE = "Shown everywhere else"


def create(program):
    program.window("frame")
    fx.xdotool("search", "--sync", "--name", "^Folionix", "windowmove", "%@", 0, 0,
               "windowsize", "%@", 1600, 1000)
    fx.click(program.find("list item", "New Project"))
    fx.fill_new_project(program, [FIRST, SECOND])
    new_project.toc(program)


def select_topic(program, caption):
    cell = fx.find(new_project.toc(program), "table cell", caption)
    # A click on the current topic would start renaming it.
    if not cell.getState().contains(fx.pyatspi.STATE_SELECTED):
        fx.click(cell)
    return new_project.topic_editor(program)


def enable_english(program):
    # The status bar's button (a dialog opened from the command search would run inside the
    # search's completer).
    fx.click(fx.wait_for("the status bar's spelling options", lambda: [
        a for a in fx.walk(program.app()) if fx.matches(a, name="Spelling options") and
        a.getRoleName() in ("push button", "toggle button")])[0])
    dialog = program.window("dialog", "Spelling options")
    listed = fx.find(dialog, "list", "Dictionaries:")
    item = fx.wait_for("an English dictionary in the list", lambda: next(
        (a for a in fx.walk(listed) if a.getRoleName() in ("list item", "check box")
         and "English" in a.name), None))
    fx.click(item)
    if not item.getState().contains(fx.pyatspi.STATE_CHECKED):
        fx.key("space")
    fx.wait_for("the English dictionary checked",
                lambda: item.getState().contains(fx.pyatspi.STATE_CHECKED))
    fx.screenshot("spelling-options")
    fx.click(fx.find(dialog, "push button", "OK"))

    fx.wait_for("the spelling options to close", lambda: not program.windows("dialog"))


def ribbon_command(program, caption):
    found = fx.wait_for("the ribbon command %r" % caption, lambda: [
        a for a in fx.walk(program.app()) if fx.matches(a, name=caption) and
        a.getRoleName() in ("push button", "toggle button", "check box")])
    fx.press(found[0])


def bold_text(program, editor):
    fx.click(editor)
    fx.key("ctrl+End")
    fx.type_text(BOLD)
    fx.key("shift+Home")
    fx.click(program.find("page tab", "Write"))
    ribbon_command(program, "Bold")
    fx.click(editor)
    fx.key("ctrl+End")
    # The bold run ends with its text: what follows is typed plain.
    fx.key("Return")


def link_to_second(program, editor):
    fx.type_text(LINK)
    fx.key("shift+Home", "ctrl+l")
    dialog = program.window("dialog", "Insert hyperlink")
    topics = fx.find(dialog, "tree", "Topic to link to...")
    fx.click(fx.find(topics, "table cell", SECOND))
    # The displayed text follows the chosen topic; the author keeps the selected words.
    shown = fx.find(dialog, "text", "Displayed text")
    fx.click(shown)
    fx.key("ctrl+a")
    fx.type_text(LINK)
    fx.wait_for("the displayed text", lambda: fx.text_of(shown) == LINK)
    fx.screenshot("hyperlink-dialog")
    fx.click(fx.find(dialog, "push button", "OK"))
    fx.wait_for("the hyperlink dialog to close", lambda: not program.windows("dialog"))
    fx.click(editor)
    fx.key("ctrl+End", "Return")


def correct_misspelling(program, editor):
    fx.type_text(SENTENCE % MISSPELLED)
    # The caret inside the misspelled word; the live marks are laid in slices of the event loop.
    fx.key("Home", "ctrl+Right", "Right", "Right")
    time.sleep(1.5)
    fx.screenshot("misspelled")
    fx.open_popup(program, lambda: fx.key("Menu"), "the editor's context menu")
    fx.screenshot("context-menu")
    # The menu opens with the suggestions on top, the first one the best.
    fx.key("Down", "Return")
    expected = SENTENCE % CORRECTED
    fx.wait_for("the corrected sentence", lambda: expected in fx.text_of(editor))
    fx.key("ctrl+End", "Return")


def condition(program, operation, tag=None):
    fx.click(program.find("page tab", "Insert"))
    ribbon_command(program, "Insert / Edit condition")
    dialog = program.window("dialog", "Insert conditional operation")
    # The operations are toggled buttons (check boxes on the bus).
    fx.click(fx.wait_for("the operation %r" % operation, lambda: next(
        (a for a in fx.walk(dialog) if a.name == operation and
         a.getRoleName() in ("push button", "toggle button", "check box")), None)))
    if tag:
        tags = fx.find(dialog, "list", "Current build tags include:")
        item = fx.wait_for("the tag %r" % tag, lambda: next(
            (a for a in fx.walk(tags) if a.name.lower() == tag), None))
        fx.click(item)
        if not item.getState().contains(fx.pyatspi.STATE_CHECKED):
            fx.key("space")
        fx.wait_for("the tag checked", lambda: item.getState().contains(fx.pyatspi.STATE_CHECKED))
        fx.screenshot("condition-dialog")
    fx.click(fx.find(dialog, "push button", "OK"))
    fx.wait_for("the condition dialog to close", lambda: not program.windows("dialog"))


def conditional_section(program, editor):
    condition(program, "If", "html")
    fx.click(editor)
    fx.key("ctrl+End", "Return")
    fx.type_text(WEB_ONLY)
    fx.key("Return")
    condition(program, "Else")
    fx.click(editor)
    fx.key("ctrl+End", "Return")
    fx.type_text(ELSEWHERE)
    fx.key("Return")
    condition(program, "End")
    fx.click(editor)
    fx.screenshot("topic-written")


def drop_markdown(program, editor):
    """A Markdown file dragged from another program's window and dropped below the text."""
    notes = os.path.join(os.environ["HOME"], "notes.md")
    with open(notes, "w", encoding="utf-8") as f:
        f.write("%s\n" % DROPPED)
    source = subprocess.Popen([os.path.join(os.path.dirname(fx.fxn7_path()), "fxn_drag_source"),
                               notes])
    try:
        fx.xdotool("search", "--sync", "--name", "^Drag source$", "windowmove", "%@", 1350, 850)
        time.sleep(1)
        x, y, w, h = editor.queryComponent().getExtents(fx.pyatspi.DESKTOP_COORDS)
        target = (x + w // 3, y + h - 60)
        fx.xdotool("mousemove", "--sync", 1430, 890)
        fx.xdotool("mousedown", 1)
        # Real pointer moves across the screen, as a hand drags.
        for i in range(1, 21):
            fx.xdotool("mousemove", 1430 + (target[0] - 1430) * i // 20,
                       890 + (target[1] - 890) * i // 20)
            time.sleep(0.05)
        time.sleep(0.5)
        fx.xdotool("mouseup", 1)
        fx.wait_for("the dropped file's text in the topic", lambda: DROPPED in fx.text_of(editor))
        fx.screenshot("dropped")
    finally:
        source.kill()


def build_html(project):
    site = os.path.join(os.environ["HOME"], "site")
    fx.build(project, "Build HTML documentation", os.path.join(site, "index.html"))
    return site


def check_site(site):
    pages = glob.glob(os.path.join(site, "**", "*.htm*"), recursive=True)

    def holding(text):
        return [p for p in pages if text in open(p, encoding="utf-8", errors="replace").read()]

    first, second = holding(LINK), holding(SECOND_TEXT)
    fx.check(len(first) == 1, "one page holds the first topic (found %r)" % first)
    fx.check(len(second) == 1, "one page holds the second topic (found %r)" % second)
    page = open(first[0], encoding="utf-8").read()
    with open(os.path.join(fx.output_dir(), "topic.html"), "w", encoding="utf-8") as f:
        f.write(page)
    css = "".join(open(c, encoding="utf-8", errors="replace").read()
                  for c in glob.glob(os.path.join(site, "**", "*.css"), recursive=True))
    span = re.search(r'<span class="([\w-]+)"[^>]*>%s</span>' % BOLD, page)
    rule = span and re.search(r"\.%s\s*\{[^}]*font-weight:\s*bold" % span.group(1), css)
    fx.check(re.search(r"<(b|strong)>\s*%s" % BOLD, page) or rule, "the bold text in the page")
    link = re.search(r'<a [^>]*href="([^"#]+)[^"]*"[^>]*>\s*(?:<[^>]+>)*\s*%s' % LINK, page)
    fx.check(link, "a link around %r in the page" % LINK)
    target = os.path.normpath(os.path.join(os.path.dirname(first[0]), link.group(1)))
    fx.check_equal(target, os.path.normpath(second[0]), "the page the link leads to")
    fx.check(SENTENCE % CORRECTED in page, "the corrected word in the page")
    fx.check(MISSPELLED not in page, "no misspelled word left in the page")
    fx.check(WEB_ONLY in page, "the IF part in the page")
    fx.check(DROPPED in page, "the dropped file's text in the page")
    fx.check(ELSEWHERE not in page, "no ELSE part in the page")


def scenario():
    project = os.path.join(os.environ["HOME"], "Documents", "editing.fxn")
    program = fx.Program(log_name="fxn7-editing")
    create(program)
    enable_english(program)
    editor = select_topic(program, SECOND)
    fx.click(editor)
    fx.type_text(SECOND_TEXT)
    editor = select_topic(program, FIRST)
    bold_text(program, editor)
    link_to_second(program, editor)
    correct_misspelling(program, editor)
    conditional_section(program, editor)
    drop_markdown(program, editor)
    fx.click(editor)
    fx.save_project_as(program, project)
    fx.exit_program(program)
    check_site(build_html(project))


if __name__ == "__main__":
    fx.main(scenario)
