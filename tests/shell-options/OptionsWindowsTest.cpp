// The options dialog, the shortcut editor and the syntax highlighting editor in the main window,
// offscreen: opened by their commands, driven as a user would (keys pressed, boxes ticked, colours
// picked), and what they leave in the settings, the settings file and the highlighter files.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QBuffer>
#include <QToolButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "../SmallDisk.h"
#include "../shell-main/MainFixture.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.SyntaxHighlighter.h"
#include "core/Fxn.Cli.Types.h"
#include "platform/ui/PropertyGrid.h"
#include "shell/options/Fxn.Cli.Forms.Options.ShortcutPopup.h"
#include "shell/options/w_Cli_Configuration.h"
#include "shell/templates/w_Cli_SyntaxHighlighterEdit.h"

using namespace fxn;
using namespace shelltest;

namespace {

// The settings and services resolved here come from the global container, so a change made through
// a dialog can be read back without passing objects around.
container::Container& locator() {
    return container::ServiceLocator::global();
}
IFxnCliOptionsSettings& settingsModel() {
    return locator().resolve<IFxnCliOptionsSettings>();
}

// Screenshots of the windows, for a person to look at (build/tests/shell-options/*.png).
void keep(QWidget* w, const QString& name) {
    // The path is relative, so the picture lands in the working directory. The result of save is
    // ignored: a picture that can't be written fails no test.
    w->grab().save(QStringLiteral("%1.png").arg(name));
}

// Drives the options dialog through its menu command. The step that acts on the dialog is queued
// first and runs once the dialog is up, so the step itself has to close it, by OK, Cancel or a
// reset.
class OptionsWindows : public MainWindow {
protected:
    // Runs the options command; act works on the dialog once it is up.
    void options(std::function<void(TwinConfiguration&)> act) {
        // A disabled command opens nothing: the waiting step would act in a later test.
        ASSERT_TRUE(action("actnOptions")->isEnabled());
        // Queue the step before triggering the command: the dialog is modal and holds control
        // until it closes, so a step queued afterwards would come too late.
        whenModal([act](QWidget* w) {
            auto* d = qobject_cast<TwinConfiguration*>(w);
            ASSERT_NE(d, nullptr) << w->metaObject()->className();
            act(*d);
        });
        action("actnOptions")->trigger();
        settle();
    }
    // Finds a check box by object name and returns its index in Checks. An unknown name fails the
    // test but still yields 0, so the caller goes on with the first box instead of indexing with a
    // made-up value.
    int check(TwinConfiguration& d, const char* name) {
        for (std::size_t i = 0; i < d.Checks.size(); ++i)
            if (d.Checks[i]->objectName() == QLatin1String(name)) return int(i);
        ADD_FAILURE() << name;
        return 0;
    }
};

// Presses keys in the shortcut editor once it is up, then OK (or Esc when asked).
void pressInShortcutEditor(std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys,
                           bool confirm) {
    // The keys are captured by value because the step runs after this function has returned. Call
    // it before whatever opens the editor.
    whenModal([keys, confirm](QWidget* w) {
        auto* e = qobject_cast<TwinShortcutEditor*>(w);
        ASSERT_NE(e, nullptr) << w->metaObject()->className();
        for (const auto& [key, mods] : keys) QTest::keyClick(e->edShortcut, key, mods);
        if (confirm)
            e->btnOK->click();
        else
            QTest::keyClick(e->edShortcut, Qt::Key_Escape);
    });
}

}  // namespace

// Follows one check box, one number and one shortcut from the dialog to the live settings, the
// menu command and the stored settings, then opens the dialog again to see that Cancel drops what
// was changed.
TEST_F(OptionsWindows, AnOptionAndAShortcutChangedReachTheSettingsFile) {
    // Repeated from options() on purpose: a failed ASSERT there leaves just that helper, and the
    // test body would run on.
    ASSERT_TRUE(action("actnOptions")->isEnabled());
    options([this](TwinConfiguration& d) {
        EXPECT_EQ(d.Pages->currentIndex(), 0);
        EXPECT_EQ(d.Pages->count(), 7);
        // Showing the pages in turn makes each one lay itself out for its picture. The last page
        // stays current; the boxes set below don't depend on which page is in front.
        for (int i = 0; i < d.Pages->count(); ++i) {
            d.Pages->setCurrentIndex(i);
            keep(&d, QStringLiteral("options-page-%1").arg(i));
        }
        d.Checks[std::size_t(check(d, "cbShowRuler"))]->setChecked(true);
        d.edHttpServerPort->setValue(8123);
        // Ctrl alone comes first, as when a user holds the modifier down before the real key. The
        // second press must replace it, leaving Shift+Ctrl+F9. This is queued before EditShortcut,
        // which opens the editor on top of the options dialog.
        pressInShortcutEditor({{Qt::Key_Control, Qt::ControlModifier},
                               {Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier}},
                              true);
        d.EditShortcut(QStringLiteral("ZoomPlus"));
        // The grid and the settings write Shift before Ctrl. The command's shortcut is compared as
        // a QKeySequence instead, where the order of the modifiers in the text makes no
        // difference.
        EXPECT_EQ(d.grdShortcuts->Value(QStringLiteral("ZoomPlus")).toString(), "Shift+Ctrl+F9");
        d.btnOK->click();
    });
    EXPECT_TRUE(settingsModel().GetShowRuler());
    EXPECT_EQ(settingsModel().GetHttpServerPortDefault(), 8123);
    // The command's key follows at once.
    EXPECT_EQ(action("actnZoomPlus")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F9")));
    // The file a second model reads.
    TFxnCliOptionsSettings again(settings::RegistryStore::currentUser());
    // This second model reads the store itself, so the values must have been written out and not
    // merely kept in the live model.
    EXPECT_TRUE(again.GetShowRuler());
    EXPECT_EQ(again.GetShortCutFor(QStringLiteral("ZoomPlus")).FShortCutText, "Shift+Ctrl+F9");

    // Cancel stores nothing; Esc in the shortcut editor leaves the row as it was.
    options([this](TwinConfiguration& d) {
        // The reopened dialog has to show the stored value before it is unticked; otherwise the
        // check after Cancel would prove nothing.
        EXPECT_TRUE(d.Checks[std::size_t(check(d, "cbShowRuler"))]->isChecked());
        d.Checks[std::size_t(check(d, "cbShowRuler"))]->setChecked(false);
        pressInShortcutEditor({{Qt::Key_A, Qt::AltModifier}}, false);
        d.EditShortcut(QStringLiteral("ZoomPlus"));
        EXPECT_EQ(d.grdShortcuts->Value(QStringLiteral("ZoomPlus")).toString(), "Shift+Ctrl+F9");
        d.btnCancel->click();
    });
    EXPECT_TRUE(settingsModel().GetShowRuler());
}

// Runs three edits on one shared editor window. Since the window outlives each edit, what one
// leaves behind is the starting state of the next.
TEST_F(OptionsWindows, TheShortcutEditorTakesEveryKeyAndKeepsTheLastOne) {
    auto& editor = locator().resolve<IFxnCliFormOptionsShortcutPopup>();
    EXPECT_EQ(&editor, &locator().resolve<IFxnCliFormOptionsShortcutPopup>());
    // The interface offers the edit call but not the widgets, so the cast reaches the window
    // behind it for pressing keys.
    auto* window = dynamic_cast<TwinShortcutEditor*>(&editor);
    ASSERT_NE(window, nullptr);

    // Enter becomes the shortcut; OK confirms.
    std::uint16_t value = TextToShortCut(QStringLiteral("Ctrl+F2"));
    whenModal([window](QWidget*) {
        EXPECT_EQ(window->edShortcut->text(), "Ctrl+F2");
        keep(window, QStringLiteral("shortcut-editor"));
        // Return would normally press a dialog's default button. Here it has to be taken as a
        // shortcut, which is why the window must still be visible afterwards.
        QTest::keyClick(window->edShortcut, Qt::Key_Return);
        EXPECT_TRUE(window->isVisible());
        // Tab goes to the OK button, not the edit field, and must be recorded rather than move the
        // focus. It replaces Return as the last key, so the accepted value is Tab.
        QTest::keyClick(window->btnOK, Qt::Key_Tab);
        window->btnOK->click();
    });
    // The argument is both input and output: it goes in as Ctrl+F2, is shown in the field, and
    // comes back as Tab because the edit was accepted.
    EXPECT_EQ(editor.EditKeyboardShortcut(value), QDialog::Accepted);
    EXPECT_EQ(ShortCutToText(value), "Tab");

    // Esc after keys: the caller's value stays; the editor keeps the last key pressed.
    whenModal([](QWidget* w) {
        QTest::keyClick(w, Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    // Two values part ways here: the caller's stays Tab after the rejection, while the editor's
    // own is now Ctrl+Alt+X.
    EXPECT_EQ(editor.EditKeyboardShortcut(value), QDialog::Rejected);
    EXPECT_EQ(ShortCutToText(value), "Tab");
    EXPECT_EQ(ShortCutToText(window->KeyboardShortcut()), "Ctrl+Alt+X");

    // An edit of that same key shows its text unchanged.
    std::uint16_t same = TextToShortCut(QStringLiteral("Ctrl+Alt+X"));
    // The value passed in equals the one the editor kept from the cancelled edit, so the text must
    // be right even when setting it changes nothing.
    whenModal([window](QWidget*) {
        EXPECT_EQ(window->edShortcut->text(), "Ctrl+Alt+X");
        window->btnOK->click();
    });
    EXPECT_EQ(editor.EditKeyboardShortcut(same), QDialog::Accepted);
    EXPECT_EQ(ShortCutToText(same), "Ctrl+Alt+X");
}

// Tries the reset twice: with a project open it is refused with a message and the dialog stays;
// with the project closed and the warning answered Yes, the settings return to their defaults and
// the quit hook runs once.
TEST_F(OptionsWindows, ResetEverythingNeedsTheProjectClosedThenEndsTheProgram) {
    int quits = 0;
    // The hook stands in for ending the program, which would take the test process with it. It
    // refers to the local counter, so it must be cleared before the test returns.
    FxnConfigurationQuitProgram = [&quits] { ++quits; };
    newProjectWithTopics("Open", {"One"});
    options([](TwinConfiguration& d) {
        d.RunReset(QStringLiteral("actnResetAll"));
        EXPECT_TRUE(d.isVisible());
        d.btnCancel->click();
    });
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().Msg, TFxnConfigurationLogic::ClosedProjectError());
    // Clearing the modified flag first leaves the project with no changes to ask about when it
    // closes.
    projects().SetProjectModified(false);
    projects().CloseProject();
    settle();

    // Moves the setting away from its default, so that the false read after the reset shows a real
    // change.
    settingsModel().SetShowRuler(true);
    answers = {mrYes};
    options([](TwinConfiguration& d) {
        // This time the reset goes through the menu's own action instead of a direct RunReset
        // call, which also covers the link between the two. The step presses neither OK nor
        // Cancel.
        QAction* all = d.mnuReset->findChild<QAction*>(QStringLiteral("actnResetAll"));
        ASSERT_NE(all, nullptr);
        all->trigger();
    });
    settle();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(shown.back().DlgType, TMsgDlgType::mtWarning);
    EXPECT_FALSE(settingsModel().GetShowRuler());
    FxnConfigurationQuitProgram = nullptr;
}

namespace {

// Adds the syntax highlighting editor to the fixture, opened in the same queue-then-trigger way,
// and an export to HTML for seeing what a saved style does.
class HighlighterWindow : public OptionsWindows {
protected:
    // Looks a language up by its displayed name. The row is also used as the index into the
    // dialog's logic, so the list and the logic must keep the same order. A missing name gives -1,
    // which the caller has to check.
    int language(TwinSyntaxHighlighterEdit& d, const char* name) {
        const auto items = d.lbLanguages->findItems(QLatin1String(name), Qt::MatchExactly);
        EXPECT_EQ(items.size(), 1) << name;
        return items.isEmpty() ? -1 : d.lbLanguages->row(items.first());
    }
    void highlighter(std::function<void(TwinSyntaxHighlighterEdit&)> act) {
        ASSERT_TRUE(action("actnTextSyntaxHighlightCustomize")->isEnabled());
        whenModal([act](QWidget* w) {
            auto* d = qobject_cast<TwinSyntaxHighlighterEdit*>(w);
            ASSERT_NE(d, nullptr) << w->metaObject()->className();
            act(*d);
        });
        action("actnTextSyntaxHighlightCustomize")->trigger();
        settle();
    }
    QString html(const QString& code, const QString& languageName) {
        QBuffer out;
        locator().resolve<IFxnCliServiceSyntaxHighlighter>().HighlightCodeToHTMLStream(
            code, languageName, &out);
        return QString::fromUtf8(out.data());
    }
};

}  // namespace

// Takes a colour change from the editor to the user's file and on to the HTML export, which has to
// pick up the new style.
TEST_F(HighlighterWindow, OkWritesTheChangedLanguageAndTheExportShowsIt) {
    newProjectWithTopics("Code", {"One"});
    ASSERT_TRUE(action("actnTextSyntaxHighlightCustomize")->isEnabled());
    QString file;
    QString languageName;
    // Capturing by reference works because the step finishes before highlighter() returns. The
    // file path and language name are carried out this way, as the dialog is not available
    // afterwards.
    highlighter([&](TwinSyntaxHighlighterEdit& d) {
        // No language, no attribute: nothing to style.
        d.lbLanguages->setCurrentRow(-1);
        EXPECT_EQ(d.lbAttributes->count(), 0);
        EXPECT_FALSE(d.grpStyle->isEnabled());
        const int row = language(d, "C/C++");
        ASSERT_GE(row, 0);
        d.lbLanguages->setCurrentRow(row);
        EXPECT_GT(d.lbAttributes->count(), 0);
        EXPECT_FALSE(d.grpStyle->isEnabled());  // until an attribute is chosen
        // The export is asked for by the language's Name, which may differ from the text displayed
        // in the list.
        languageName = d.Logic().Highlighter(row)->language().Name;
        // The attribute's index doubles as its row in the attribute list.
        const int keyword = d.Logic().Highlighter(row)->IndexOf(QStringLiteral("ReservedWord"));
        ASSERT_GE(keyword, 0) << "C has reserved words";
        d.lbAttributes->setCurrentRow(keyword);
        EXPECT_TRUE(d.grpStyle->isEnabled());
        keep(&d, QStringLiteral("highlighter-editor"));
        // Changing the colour and back still marks the language.
        const std::int32_t was = d.cmbColorForeground->Color();
        d.cmbColorForeground->ChooseColor(0x0000FF);
        d.cmbColorForeground->ChooseColor(was);
        EXPECT_TRUE(d.Logic().Modified());
        // The box shows the stored number's hex digits as they are, not in red-green-blue order:
        // 0x123456 reads #123456 here but is exported as #563412.
        d.cmbColorForeground->ChooseColor(0x123456);
        EXPECT_EQ(d.cmbColorForeground->Box->text(), "#123456");
        d.cmbColorBackground->NoColor->click();
        EXPECT_EQ(d.cmbColorBackground->Box->text(), "Transparent");
        d.cbFontStyleItalic->setChecked(true);
        file = d.Logic().UserFile(row);
        d.btnOK->click();
    });
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray ini = f.readAll();
    // The bytes are compared exactly, including CRLF line ends and Background before Foreground.
    // 536870911 is what the Transparent choice stores, and 0x123456 is written in decimal as
    // 1193046.
    EXPECT_TRUE(ini.contains("[ReservedWord]\r\nBackground=536870911\r\nForeground=" +
                             QByteArray::number(0x123456)))
        << ini.constData();
    // The stored value is blue-green-red: red 0x56, green 0x34, blue 0x12.
    EXPECT_TRUE(html(QStringLiteral("int main() { return 0; }"), languageName)
                    .contains(QStringLiteral("#563412"), Qt::CaseInsensitive));
}

// Presses Cancel twice with a change pending. Answering the question with Cancel returns to the
// dialog with the change intact; answering No closes it without writing a file.
TEST_F(HighlighterWindow, CancelAfterAChangeAsksOnceAndItsCancelKeepsTheChange) {
    newProjectWithTopics("Code", {"One"});
    ASSERT_TRUE(action("actnTextSyntaxHighlightCustomize")->isEnabled());
    // The checks sit inside the queued step, so they would pass silently if it didn't run. The
    // flag rules that out.
    bool ran = false;
    highlighter([this, &ran](TwinSyntaxHighlighterEdit& d) {
        ran = true;
        d.lbLanguages->setCurrentRow(0);
        d.lbAttributes->setCurrentRow(0);
        // Toggling rather than setting makes this a real change whatever the style was before.
        d.cbFontStyleBold->setChecked(!d.cbFontStyleBold->isChecked());
        const std::size_t before = shown.size();
        answers = {mrCancel};
        d.btnCancel->click();
        EXPECT_EQ(shown.size(), before + 1);
        EXPECT_EQ(shown.back().Msg, TFxnSyntaxHighlighterEditLogic::SaveQuestion());
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.Logic().Modified());
        answers = {mrNo};
        d.btnCancel->click();
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(QDir(settingsModel().GetSyntaxHighlightersUserPath())
                     .exists(QStringLiteral("%1.ini").arg(syntax::Languages().front().Name)));
}

// Works on the logic alone, with temporary folders: values come from the system file, and a save
// goes to the user's file.
TEST(HighlighterEditLogic, ASystemFileIsTheDefaultAndStaysUntouched) {
    QTemporaryDir dir;
    // Both paths end in a slash because file names are appended directly. Just the system folder
    // is created, so the save has to make the user folder itself.
    const QString user = dir.filePath("user/"), system = dir.filePath("system/");
    QDir().mkpath(system);
    const syntax::Language& lang = syntax::Languages().front();
    const syntax::Highlighter plain(lang);
    const QString first = plain.Attributes().front().Name;
    // Deliberately partial: one attribute and no Background key. The saved file can then be told
    // apart, as it lists all attributes with their keys.
    const QByteArray systemIni = "[" + first.toUtf8() + "]\r\nForeground=255\r\nStyle=3\r\n";
    QFile sys(system + lang.Name + ".ini");
    ASSERT_TRUE(sys.open(QIODevice::WriteOnly));
    sys.write(systemIni);
    sys.close();
    const TFxnSyntaxHighlighterClassArray classes{{&lang, lang.FriendlyName, lang.Name}};
    TFxnSyntaxHighlighterEditLogic logic(classes, user, system);
    logic.Load();
    const syntax::Attribute* a = logic.Attribute(0, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Foreground, 255);
    EXPECT_EQ(a->Style, 3);
    EXPECT_EQ(TFxnSyntaxHighlighterEditLogic::ColorName(a->Foreground), "#0000FF");
    EXPECT_EQ(TFxnSyntaxHighlighterEditLogic::ColorName(syntax::kNoColor), "");
    // Indexes outside the range give null or an empty list, so a list with no row selected (-1)
    // can be passed straight through.
    EXPECT_EQ(logic.Attribute(0, 9999), nullptr);
    EXPECT_EQ(logic.Attribute(-1, 0), nullptr);
    EXPECT_TRUE(logic.Attributes(-1).isEmpty());

    // 3 | 16 is 19, and the style must read back as 3.
    logic.SetAttribute(0, 0, a->Foreground, syntax::kNoColor, a->Style | 16);
    EXPECT_EQ(logic.Attribute(0, 0)->Style, 3);  // higher bits are no style
    QString error;
    ASSERT_TRUE(logic.Save(&error)) << error.toStdString();
    EXPECT_FALSE(logic.Modified());
    ASSERT_TRUE(sys.open(QIODevice::ReadOnly));
    EXPECT_EQ(sys.readAll(), systemIni);
    // The user's file now holds every attribute, all three keys.
    TFxnSyntaxHighlighterEditLogic again(classes, user, system);
    again.Load();
    EXPECT_EQ(again.Attribute(0, 0)->Foreground, 255);
    QFile userFile(logic.UserFile(0));
    ASSERT_TRUE(userFile.open(QIODevice::ReadOnly));
    const QByteArray text = userFile.readAll();
    EXPECT_EQ(text.count("Background="), qsizetype(plain.Attributes().size()));
    EXPECT_EQ(text.count("Style="), qsizetype(plain.Attributes().size()));
}

// Saves once, fills the disk and saves again. The failure must leave the first file whole and the
// change pending, so that a later save can succeed.
TEST(HighlighterEditLogic, AFailedSaveLeavesTheEarlierFile) {
    QTemporaryDir dir;
    SmallDisk disk(dir.filePath("disk"));
    const QString user = disk.Path() + "/";
    const syntax::Language& lang = syntax::Languages().front();
    const TFxnSyntaxHighlighterClassArray classes{{&lang, lang.FriendlyName, lang.Name}};
    TFxnSyntaxHighlighterEditLogic logic(classes, user, QString());
    logic.Load();
    logic.SetAttribute(0, 0, 0, 0, 0);
    QString error;
    ASSERT_TRUE(logic.Save(&error));
    QFile f(logic.UserFile(0));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray earlier = f.readAll();
    f.close();

    ASSERT_TRUE(disk.Fill(0));
    // These values differ from the first save, so a file that was even partly overwritten would
    // not match the earlier bytes.
    logic.SetAttribute(0, 0, 0xBBBBBB, 0xCCCCCC, 15);
    EXPECT_FALSE(logic.Save(&error));
    EXPECT_EQ(error, TFxnSyntaxHighlighterEditLogic::SaveError(logic.UserFile(0)));
    EXPECT_TRUE(logic.Modified());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), earlier);
    f.close();
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{lang.Name + ".ini"});
    // No attribute is set again: the change still pending from the failed save is what gets
    // written now.
    disk.Grow();
    EXPECT_TRUE(logic.Save(&error));
    EXPECT_FALSE(logic.Modified());
}

// The same failure seen from the dialog: the first OK reports the error and keeps the window open
// with its change, and the second, once there is room, saves and closes.
TEST_F(HighlighterWindow, AFailedSaveIsToldAndTheDialogStaysWithItsChanges) {
    SmallDisk disk(path("disk"));
    const syntax::Language& lang = syntax::Languages().front();
    const TFxnSyntaxHighlighterClassArray classes{{&lang, lang.FriendlyName, lang.Name}};
    // Built directly instead of through the command, so it can be given a folder on the small disk
    // and a single language.
    TwinSyntaxHighlighterEdit dialog(window.get(), classes, disk.Path() + "/", QString());
    // The earlier file, then no room for another.
    const QByteArray earlier = "[" + syntax::Highlighter(lang).Attributes().front().Name.toUtf8() +
                               "]\r\nForeground=255\r\n";
    QFile file(disk.Path() + "/" + lang.Name + ".ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(earlier);
    file.close();
    ASSERT_TRUE(disk.Fill(0));
    // Queued before ShowModal, which blocks until the dialog closes. The references stay valid
    // because the step runs inside that call.
    whenModal([&](QWidget*) {
        dialog.lbLanguages->setCurrentRow(0);
        dialog.lbAttributes->setCurrentRow(0);
        dialog.cmbColorForeground->ChooseColor(0x00BBCC);
        const std::size_t before = shown.size();
        dialog.btnOK->click();
        EXPECT_EQ(shown.size(), before + 1);
        // Without exactly one new message the later steps make no sense, so the dialog is closed
        // here to let ShowModal return instead of waiting.
        if (shown.size() != before + 1) return dialog.reject();
        EXPECT_EQ(shown.back().DlgType, TMsgDlgType::mtError);
        EXPECT_EQ(shown.back().Msg,
                  TFxnSyntaxHighlighterEditLogic::SaveError(dialog.Logic().UserFile(0)));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.Logic().Modified());
        EXPECT_EQ(dialog.cmbColorForeground->Color(), 0x00BBCC);
        QFile kept(dialog.Logic().UserFile(0));
        EXPECT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), earlier);
        // Room again: OK now saves.
        disk.Grow();
        dialog.btnOK->click();
    });
    // Accepted can come just from the second OK, since the dialog had to be still visible after
    // the first.
    EXPECT_EQ(dialog.ShowModal(), QDialog::Accepted);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Foreground=" + QByteArray::number(0x00BBCC)));
}
