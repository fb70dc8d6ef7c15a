"""A screen reader follows typing: a new project of one topic, a listener on the accessibility
bus subscribed to text changes (as a screen reader is), and text typed into the topic editor;
the reader hears each character inserted at its offset, a Backspace as the character removed
and a selection typed over as the words removed and the new one inserted, and the program
keeps running; the topic editor's text read back is the typed one."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402
import new_project  # noqa: E402

INSERT, DELETE = "object:text-changed:insert", "object:text-changed:delete"
WORD = "Quay"


def scenario():
    # Subscribed before the program starts, as a screen reader running on the desktop is.
    reader = fx.Listener(None, "object:text-changed", only="Topic Editor")
    program = fx.Program()
    reader.listen_to(program)
    program.window("frame")
    fx.click(program.find("list item", "New Project"))
    fx.fill_new_project(program, ["Arrival"])
    tree = new_project.toc(program)
    fx.wait_for("the topic in the contents", lambda: "Arrival" in fx.tree_items(tree))
    editor = new_project.topic_editor(program)
    fx.click(editor)
    fx.wait_for("the topic editor focused", lambda: fx.focused(editor))
    start = len(fx.text_of(editor).rstrip("\n"))
    fx.key("ctrl+End")

    reader.events.clear()
    heard = []
    for i, ch in enumerate(WORD):
        fx.type_text(ch)
        expected = (INSERT, start + i, 1, ch)
        reader.wait("the reader to hear %r inserted at %d (heard %r)" % (ch, start + i, heard),
                    lambda events: expected in events)
        heard = list(reader.events)
        fx.check(program.process.poll() is None, "fxn7 ended while a reader listened")
    fx.check_equal([e for e in reader.events if e[0] == INSERT],
                   [(INSERT, start + i, 1, ch) for i, ch in enumerate(WORD)],
                   "the insertions the reader heard")

    reader.events.clear()
    fx.key("BackSpace")
    reader.wait("the reader to hear the last character removed",
                lambda events: (DELETE, start + 3, 1, "y") in events)

    reader.events.clear()
    fx.key("shift+Home")
    fx.type_text("P")
    reader.wait("the reader to hear the selection replaced (heard %r)" % reader.events,
                lambda events: events[-2:] == [(DELETE, start, 3, "Qua"), (INSERT, start, 1, "P")])
    reader.close()
    fx.wait_for("the typed text in the topic editor",
                lambda: fx.text_of(editor).strip() == "P")
    fx.screenshot("typed-with-a-reader")
    fx.check(program.process.poll() is None, "fxn7 ended while a reader listened")
    fx.choose_exit(program)
    # The topic was changed: the window asks whether to save; No leaves.
    fx.answer_no(program)
    fx.check_equal(program.wait_exit(60), 0, "fxn7's exit code")


if __name__ == "__main__":
    fx.main(scenario)
