// The template dialogs as widgets: the duplicate dialog's kind choice and refusal, the text
// layout dialog's modes, fields and preview (OK writes back, Cancel does not), the HTML tag
// dialog's extensions through the list editor, and the outside-file dialog through a stand-in of
// the desktop and, for "Edit with", a stub program of a fixture desktop entry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "core/Fxn.Cli.Services.Utils.h"
#include "richtext/RVData.h"
#include "shell/templates/w_Cli_EditExternalFile.h"
#include "shell/templates/w_Cli_ReportTemplateTextLayout.h"
#include "shell/templates/w_Cli_TemplateDuplicate.h"
#include "shell/templates/w_Cli_TemplateHtmlTag.h"

using namespace fxn;

namespace {

// Every widget of a dialog that a person reaches has a name for assistive technology.
void ExpectNamed(QWidget* aDialog) {
    // Uses EXPECT rather than ASSERT, so one run reports each unnamed widget instead of stopping
    // at the first. Widgets that are hidden or take no focus are skipped.
    for (QWidget* w : aDialog->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(aDialog) || w->focusPolicy() == Qt::NoFocus) continue;
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
            qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w))
            EXPECT_FALSE(w->accessibleName().isEmpty())
                << aDialog->objectName().toStdString() << ": " << w->metaObject()->className()
                << " " << w->objectName().toStdString();
    }
}

TFxnTemplateInfo Template(const char* aKind) {
    TFxnTemplateInfo t;
    t.name = "Book";
    t.kind = QLatin1String(aKind);
    return t;
}

TEST(TemplateDuplicateDialog, KindChoiceAndResults) {
    // One row per outcome: an HTML template gets no kind choice and keeps its kind, while a Word
    // template offers the choice and is tried with the default and with PDF picked.
    struct Case {
        const char* kind;
        bool offered;
        bool pickPdf;
        QString expectedKind;
    } cases[] = {
        {"html", false, false, "html"}, {"word", true, false, "word"}, {"word", true, true, "pdf"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TwinTemplateDuplicate d;
        QString name, kind;
        // DuplicateTemplate blocks until the dialog closes, so the clicks are queued first and run
        // inside its event loop. The other tests here that open a dialog with a blocking call work
        // the same way.
        QTimer::singleShot(0, [&] {
            EXPECT_EQ(d.grpKind->isVisible(), c.offered);
            // Word is preselected, so the second case gets "word" without touching the radio
            // buttons.
            if (c.offered) EXPECT_TRUE(d.rbWord->isChecked());
            ExpectNamed(&d);
            if (c.offered) d.grab().save("template-duplicate.png");
            // An empty name keeps the dialog open.
            d.btnDuplicate->click();
            // The click above came with no name typed; had it been accepted, the dialog would be
            // gone here and the later steps would be lost.
            EXPECT_TRUE(d.isVisible());
            if (c.pickPdf) d.rbPdf->setChecked(true);
            d.edName->setText(QString::fromUtf8("Livre été"));
            d.btnDuplicate->click();
        });
        EXPECT_EQ(d.DuplicateTemplate(Template(c.kind), name, kind), QDialog::Accepted);
        // The accents are stripped from the typed name: "Livre été" comes back as "Livre ete".
        EXPECT_EQ(name, "Livre ete");
        EXPECT_EQ(kind, c.expectedKind);
    }
}

// Joins the text of the document's items in order with nothing between them, so the layout preview
// can be compared as one string.
QString PreviewText(TRVDocument& aDoc) {
    QString out;
    for (int i = 0; i < aDoc.ItemCount(); ++i) out += aDoc.GetItemText(i);
    return out;
}

TEST(TextLayoutDialog, ModesFieldsAndWriteBack) {
    TFxnReportTemplateFontInfo level("toclevel2");
    level.NumberingFormat = "n";
    // The same edits are made twice, once ended with Cancel and once with OK, so the two runs
    // differ only in whether the edits are written back.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // Each run edits its own copy; level stays untouched for the next run and for the title
        // mode check at the end.
        TFxnReportTemplateFontInfo edited = level;
        TwinReportTemplateTextLayout d;
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(d.grpPageNumber->isVisible());
            EXPECT_FALSE(d.grpAlignment->isVisible());
            EXPECT_FALSE(d.chkPageBreak->isVisible());
            ExpectNamed(&d);
            d.grab().save("text-layout.png");
            // Level() follows the fields while the dialog is open. Text that is no number must not
            // break it: the size reads as 10 and the indent further down as 0.
            d.cbSize->setCurrentText("not a size");
            EXPECT_EQ(d.Level().Size, 10);
            d.cbSize->setCurrentText("20");
            d.btnBold->click();
            d.edIndentLeft->setText("x");
            EXPECT_EQ(d.Level().IndentLeft, 0);
            d.edIndentLeft->setText("15");
            d.cbNumbering->setCurrentText("R");
            // Format "R" shows the sample number 4 as "IV". The "123" at the end is the page
            // number, which the title mode preview below does not have.
            EXPECT_EQ(PreviewText(d.Preview()), "IV Topic title preview123");
            (ok ? d.btnOk : d.btnCancel)->click();
        });
        EXPECT_EQ(d.EditFontInfo(edited, TTextLayoutMode::tlmToc),
                  ok ? QDialog::Accepted : QDialog::Rejected);
        // Cancel must leave the caller's value as it was, even though Level() had already taken
        // the edits.
        EXPECT_EQ(edited.Size, ok ? 20 : level.Size);
        EXPECT_EQ(edited.Bold, ok);
        EXPECT_EQ(edited.IndentLeft, ok ? 15 : 0);
        EXPECT_EQ(edited.NumberingFormat, ok ? "R" : "n");
    }
    // Title mode: the alignment and the page break, no page number.
    TwinReportTemplateTextLayout d;
    // Prepare fills the dialog without a blocking call, so the checks can follow directly instead
    // of being queued.
    d.Prepare(level, TTextLayoutMode::tlmTitle);
    d.show();
    EXPECT_TRUE(d.grpAlignment->isVisible());
    EXPECT_TRUE(d.chkPageBreak->isVisible());
    EXPECT_FALSE(d.grpPageNumber->isVisible());
    d.btnAlignCenter->click();
    EXPECT_EQ(d.Level().Align, rvaCenter);
    // The format is "n" again, since level was never edited, so the sample number stays "4".
    EXPECT_EQ(PreviewText(d.Preview()), "4 Topic title preview");
}

TEST(TemplateHtmlTagDialog, ExtensionsThroughTheListEditor) {
    TwinTemplateHtmlTag d;
    TFxnCliServiceTemplateHtmlTag tag;
    // The "&" in "we&bm" would mark a shortcut letter in a button's text, so the button must
    // double it while the stored extension keeps a single one.
    tag.Extensions = {"mp4", "we&bm"};
    tag.Content = "<video src=\"%LOCATION%\"></video>";
    QStringList seen;
    // Stands in for the list editor: it notes the list it was given, then empties it in place and
    // accepts.
    d.OnEditList = [&](QStringList* aList) {
        seen = *aList;
        aList->clear();
        return int(QDialog::Accepted);
    };
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(d.lblKind->text(), "Movie");
        EXPECT_EQ(d.btnExtensions->text(), "mp4,we&&bm") << "an & is shown, not a mnemonic";
        ExpectNamed(&d);
        d.grab().save("template-html-tag.png");
        d.btnExtensions->click();
        // An empty list means the tag applies to every extension, and the button says so as
        // "<all>".
        EXPECT_EQ(d.btnExtensions->text(), "<all>");
        d.memContent->setPlainText("<embed src=\"%LOCATION%\">");
        d.btnSave->click();
    });
    EXPECT_EQ(d.EditHtmlTag(tag), QDialog::Accepted);
    EXPECT_EQ(seen, QStringList({"mp4", "we&bm"}));
    EXPECT_TRUE(tag.Extensions.isEmpty()) << "applies to all extensions";
    EXPECT_EQ(tag.Content, "<embed src=\"%LOCATION%\">");
    // The list editor starts empty from the "all" text; "Close" changes nothing.
    d.OnEditList = [&](QStringList* aList) {
        // The tag has no extensions by now, so the editor must be given an empty list and not the
        // button's "<all>" as an entry.
        seen = *aList;
        *aList = {"OGV"};
        return int(QDialog::Accepted);
    };
    QTimer::singleShot(0, [&] {
        d.btnExtensions->click();
        // The entry was returned as "OGV"; the dialog puts extensions in lower case.
        EXPECT_EQ(d.btnExtensions->text(), "ogv");
        d.btnClose->click();
    });
    EXPECT_EQ(d.EditHtmlTag(tag), QDialog::Rejected);
    EXPECT_TRUE(seen.isEmpty());
    // Close drops the "ogv" that the button already showed.
    EXPECT_TRUE(tag.Extensions.isEmpty());
}

// A file that can't be opened reads as empty, so a missing file fails a comparison with real
// content.
QByteArray Read(const QString& aPath) {
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the folders on the way and replaces old content. The failed-open ASSERT returns from
// this helper only, not from the calling test.
void Write(const QString& aPath, const QByteArray& aData, bool anExecutable = false) {
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile f(aPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aData);
    f.close();
    if (anExecutable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

TEST(EditExternalFileDialog, TheDesktopEditsACopy) {
    QTemporaryDir dir;
    const QString file = dir.filePath("my page.css");
    for (const bool finish : {true, false}) {
        SCOPED_TRACE(finish ? "Finish Editing" : "Cancel Editing");
        // Written anew in each round, because the first round finishes the edit and leaves "b{}"
        // in the file.
        Write(file, "a{}");
        TwinEditExternalFile d;
        d.TempFolder = dir.filePath("session");
        QString opened;
        // DesktopOpen is shared by the whole program, so the old function is kept and put back
        // after the dialog closes.
        const auto saved = TFxnCliServiceUtils::DesktopOpen;
        TFxnCliServiceUtils::DesktopOpen = [&](const QString& aUrl) {
            // The desktop is handed a URL. It is turned back into a path, which also decodes the
            // blank in "my page.css".
            opened = QUrl(aUrl).toLocalFile();
            Write(opened, "b{}");  // the outside application saves its copy
            return true;
        };
        QTimer::singleShot(0, [&] {
            // The file has already been opened when the dialog's event loop starts, so the path is
            // known here.
            EXPECT_EQ(d.CopyPath(), opened);
            ExpectNamed(&d);
            if (finish) d.grab().save("edit-external-file.png");
            (finish ? d.btnFinish : d.btnCancel)->click();
        });
        EXPECT_EQ(d.EditFile(file), finish ? QDialog::Accepted : QDialog::Rejected);
        TFxnCliServiceUtils::DesktopOpen = saved;
        EXPECT_NE(opened, file);
        EXPECT_FALSE(QFileInfo::exists(opened)) << "the copy goes";
        // The outside program changed only the copy. Finish brings "b{}" back into the file;
        // Cancel leaves "a{}".
        EXPECT_EQ(Read(file), finish ? "b{}" : "a{}");
    }
    // A missing file opens nothing.
    TwinEditExternalFile d;
    d.TempFolder = dir.filePath("session");
    EXPECT_EQ(d.EditFile(dir.filePath("none.css")), QDialog::Rejected);
}

TEST(EditExternalFileDialog, EditWithRunsTheChosenEntry) {
    QTemporaryDir dir;
    // The name has an apostrophe, double quotes and blanks, each of which would break a command
    // line put together without proper quoting.
    const QString file = dir.filePath("it's \"quoted\" .txt");
    Write(file, "before");
    // A stub editor that appends to the file it is given and notes its arguments.
    const QString stub = dir.filePath("bin/stub editor");
    const QString argsFile = dir.filePath("args");
    // The stub writes its argument count and first argument to the args file, one per line, then
    // appends " after" to the file it was given.
    Write(stub,
          QByteArray("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '") + argsFile.toUtf8() +
              "'\nprintf ' after' >> \"$1\"\n",
          true);
    desktop::DesktopApp app;
    app.id = "stub.desktop";
    app.name = "Stub";
    // The program path has a blank too, so it is quoted in the entry; %f is the place for the
    // file.
    app.exec = "\"" + stub + "\" %f";
    TwinEditExternalFile d;
    d.TempFolder = dir.filePath("session");
    d.OnChooseApplication = [&](const QString&) { return std::optional(app); };
    QTimer::singleShot(0, [&] {
        // The stub is a separate process. Finishing before it has written would bring back the
        // copy without " after", so this polls for up to ten seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Read(d.CopyPath()).endsWith(" after"); }, 10000));
        d.btnFinish->click();
    });
    EXPECT_EQ(d.EditFileWith(file), QDialog::Accepted);
    EXPECT_EQ(Read(file), "before after");
    // The stub's output splits into the count, the path and an empty piece after the last line
    // break. The size check guards the two lookups.
    const QList<QByteArray> args = Read(argsFile).split('\n');
    ASSERT_GE(args.size(), 2);
    EXPECT_EQ(args[0], "1") << "the copy is one argument";
    // The copy keeps the extension, by which a program can tell the kind of file.
    EXPECT_TRUE(args[1].endsWith(".txt"));
    // Cancelled in the chooser: nothing runs, the file stays.
    d.OnChooseApplication = [](const QString&) { return std::optional<desktop::DesktopApp>(); };
    EXPECT_EQ(d.EditFileWith(file), QDialog::Rejected);
    EXPECT_EQ(Read(file), "before after");
}

}  // namespace
