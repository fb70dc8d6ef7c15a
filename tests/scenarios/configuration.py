"""The options dialog: opened from the File tab's "Options", an option ticked on its first page
and a keyboard shortcut changed on "Keyboard shortcuts" through the shortcut editor (the keys
pressed for real), confirmed with OK; the settings file read back for both, the program closed
and started again, and the dialog showing both once more."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402
import new_project  # noqa: E402

OPTION = "Show the ruler in the topic editor"
SHORTCUT_ROW, SHORTCUT_ID = "Zoom plus", "ZoomPlus"
DEFAULT_KEYS, NEW_KEYS, NEW_TEXT = "Ctrl+Num +", "ctrl+shift+F9", "Shift+Ctrl+F9"
SETTINGS_KEY = ["Software", "Korvex Software", "Folionix", "V7"]


def settings_file():
    config = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.environ["HOME"], ".config")
    return os.path.join(config, "folionix", "registry.json")


def settings_values():
    """The values of the program's settings key and of its "Shortcuts" subkey, by name."""
    with open(settings_file(), encoding="utf-8") as f:
        key = json.load(f)["root"]
    for name in SETTINGS_KEY:
        key = next((k for k in key.get("keys", []) if k.get("name", "").lower() == name.lower()),
                   None)
        fx.check(key is not None, "the settings file has the key %s" % name)

    def values(k):
        return {v["name"]: v.get("integer", v.get("string")) for v in k.get("values", [])}

    shortcuts = next((k for k in key.get("keys", []) if k.get("name") == "Shortcuts"), {})
    return values(key), values(shortcuts)


def open_options(program):
    fx.press(program.find("push button", "File"))
    fx.press(program.find("push button", "Options"))
    return program.window("dialog", "Folionix Options")


def shortcut_page(dialog):
    fx.click(fx.find(dialog, "page tab", "Keyboard shortcuts"))
    return fx.find(dialog, "tree", "Customize keyboard shortcuts:")


def shown_key(grid, row):
    """The text of the value cell beside a row's caption."""
    cells = [a for a in fx.walk(grid) if a.getRoleName() == "table cell"]
    names = [c.name for c in cells]
    fx.check(row in names, "the grid shows the row %r (it shows %s)" % (row, names))
    return names[names.index(row) + 1]


def change(program):
    dialog = open_options(program)
    box = fx.find(dialog, "check box", OPTION)
    fx.check(not box.getState().contains(fx.pyatspi.STATE_CHECKED), "the option starts off")
    fx.click(box)
    fx.wait_for("the option ticked", lambda: box.getState().contains(fx.pyatspi.STATE_CHECKED))
    grid = shortcut_page(dialog)
    fx.check_equal(shown_key(grid, SHORTCUT_ROW), DEFAULT_KEYS, "the default key of the row")
    fx.screenshot("shortcuts-page")
    fx.click(fx.find(grid, "table cell", SHORTCUT_ROW), double=True)
    editor = program.window("dialog", "Shortcut Editor")
    field = fx.find(editor, "text", "Specify keyboard shortcut:")
    fx.key(NEW_KEYS)
    fx.wait_for("the keys in the shortcut editor", lambda: fx.text_of(field) == NEW_TEXT)
    fx.screenshot("shortcut-editor")
    fx.click(fx.find(editor, "push button", "OK"))
    fx.wait_for("the new key in the grid", lambda: shown_key(grid, SHORTCUT_ROW) == NEW_TEXT)
    fx.click(fx.find(dialog, "push button", "OK"))
    fx.wait_for("the options dialog to close", lambda: not program.windows("dialog"))


def check_settings_file():
    values, shortcuts = settings_values()
    fx.check_equal(values.get("ShowRuler"), 1, "ShowRuler in the settings file")
    fx.check_equal(shortcuts.get(SHORTCUT_ID), NEW_TEXT, "the shortcut in the settings file")


def check_again(program):
    dialog = open_options(program)
    box = fx.find(dialog, "check box", OPTION)
    fx.check(box.getState().contains(fx.pyatspi.STATE_CHECKED), "the option is still ticked")
    grid = shortcut_page(dialog)
    fx.check_equal(shown_key(grid, SHORTCUT_ROW), NEW_TEXT, "the key after the restart")
    fx.click(fx.find(dialog, "push button", "Cancel"))
    fx.wait_for("the options dialog to close", lambda: not program.windows("dialog"))


def scenario():
    program = fx.Program(log_name="fxn7-change")
    program.window("frame")
    change(program)
    check_settings_file()
    fx.exit_program(program)
    check_settings_file()

    again = fx.Program(log_name="fxn7-again")
    again.window("frame")
    check_again(again)
    fx.exit_program(again)
    check_settings_file()


if __name__ == "__main__":
    fx.main(scenario)
