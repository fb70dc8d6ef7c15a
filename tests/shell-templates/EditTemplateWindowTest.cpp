// The template editor window on temporary template roots: a standard template is read-only, a
// duplicate of it is the user's own, its extension and hooks are edited and saved, and the saved
// template reads back unchanged. Then the assets (imported, edited through a stand-in of the
// desktop and through a fixture desktop entry's stub, renamed, moved), an HTML tag, a script
// renamed in place, a Word template duplicated to PDF through the duplicate dialog and a level
// of its titles edited through the text layout dialog.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QUrl>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "../templates/TemplateFixture.h"
#include "platform/codeedit/CodeEditor.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "shell/templates/w_Cli_EditExternalFile.h"
#include "shell/templates/w_Cli_EditTemplate.h"
#include "shell/templates/w_Cli_ReportTemplateTextLayout.h"
#include "shell/templates/w_Cli_TemplateDuplicate.h"
#include "shell/templates/w_Cli_TemplateHtmlTag.h"
#include "templates/u_Cli_TemplateAssetsLogic.h"
#include "shell/templates/w_Cli_TemplateVariable.h"
#include "templates/Fxn.Cli.IniDocument.h"

using namespace fxn;

namespace {

// Works on two roots: templates added with true go under the system root and are read-only, and
// the duplicate is written under the user root. The first window edits and saves, the files are
// then read from disk, and a second window loads them again.
TEST(EditTemplateWindow, DuplicateTheStandardTemplateEditAndSave) {
    test::TemplateRoots roots;
    roots.add(true, "html", "default", "[config]\nname=Default\ncategory=Web\nextension=html\n");
    test::writeFile(roots.system + "html/default/index.pas.html", "<% PrintLn('x'); %>");
    // Put there to be left out: the list below must have one entry, the HTML template.
    roots.add(true, "code", "consts", "[config]\nname=Consts\n");

    TwinEditTemplate w(nullptr, &roots);
    // Answers in place of the duplicate dialog with a name and a kind. The next test leaves it
    // unset and so goes through the dialog itself.
    w.OnDuplicate = [](QString& name, QString& kind) {
        name = QStringLiteral("Site");
        kind = QStringLiteral("html");
        return true;
    };
    bool ran = false;
    // EditTemplates does not return until the window closes, so the steps are queued first and run
    // inside its event loop. The flag "ran" proves afterwards that they did.
    QTimer::singleShot(0, [&] {
        ran = true;
        EXPECT_EQ(w.cbTemplates->count(), 1) << "code templates are not listed";
        // The suffix marks a template of the system root. The duplicate below is listed under its
        // plain name.
        EXPECT_EQ(w.cbTemplates->currentText(), "Default (Standard)");
        EXPECT_TRUE(w.lblStandard->isVisible());
        EXPECT_FALSE(w.btnSave->isEnabled());
        EXPECT_FALSE(w.edFileExtension->isEnabled());
        EXPECT_EQ(w.lbScripts->count(), 1);
        w.grab().save("edit-template-standard.png");

        w.actnDuplicate->trigger();
        EXPECT_EQ(w.cbTemplates->currentText(), "Site");
        EXPECT_FALSE(w.lblStandard->isVisible());
        EXPECT_TRUE(w.btnSave->isEnabled());
        EXPECT_TRUE(w.edFileExtension->isEnabled());
        // The typed letter is added to the extension copied from the standard template, so "html"
        // becomes "htmlx" in the saved file.
        QTest::keyClicks(w.edFileExtension, "x");
        // A variable through the variable dialog.
        ASSERT_TRUE(w.ShowSection("Variables"));
        // Queued before the button is clicked, because the click does not return while the
        // variable dialog is open.
        QTimer::singleShot(0, [] {
            auto* d = qobject_cast<TwinTemplateVariable*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            EXPECT_TRUE(d->edId->isEnabled());
            d->grab().save("template-variable.png");
            d->edId->setText("Footer");
            d->edName->setText("Footer text");
            d->edDefault->setText("Made with care");
            d->btnSave->click();
        });
        w.btnNewVariable->click();
        EXPECT_EQ(w.tvVariables->topLevelItemCount(), 1);
        ASSERT_TRUE(w.ShowSection("Hooks script"));
        ASSERT_EQ(w.btnEditHook->menu()->actions().value(0), w.actnHelpIdHook);
        w.actnHelpIdHook->trigger();
        // The command writes the frame of the function into the editor, so the hook can be checked
        // without typing any code.
        EXPECT_TRUE(w.synHooks->toPlainText().contains("function Hook_HelpIds("));
        EXPECT_TRUE(w.Logic().Modified());
        w.grab().save("edit-template-hooks.png");
        w.btnSave->click();
    });
    EXPECT_EQ(w.EditTemplates(QString(), QString()), QDialog::Accepted);
    EXPECT_TRUE(ran);

    const QString site = roots.user + "html/Site/";
    // Read from the file, not from the window, so the checks cover what was really saved.
    const TFxnIniDocument ini = TFxnIniDocument::Load(site + "template.info");
    EXPECT_EQ(ini.ReadString("config", "name"), "Site");
    EXPECT_EQ(ini.ReadString("config", "extension"), "htmlx");
    // The script was not touched, so it must be the same text as in the standard template.
    EXPECT_EQ(test::readFile(site + "index.pas.html"), "<% PrintLn('x'); %>");
    EXPECT_TRUE(test::readFile(site + "hooks/hooks.pas").contains("function Hook_HelpIds("));
    // A variable has a section of its own, named "var_" followed by its id: Footer is found in
    // var_Footer.
    EXPECT_EQ(ini.ReadString("var_Footer", "default"), "Made with care");

    // Reopened on it: the saved values, nothing modified.
    TwinEditTemplate again(nullptr, &roots);
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(again.cbTemplates->currentText(), "Site");
        EXPECT_EQ(again.edFileExtension->text(), "htmlx");
        EXPECT_TRUE(again.synHooks->toPlainText().contains("Hook_HelpIds"));
        // Filling the controls on loading must not count as an edit, or closing would find changes
        // that nobody made.
        EXPECT_FALSE(again.Logic().Modified());
        again.btnClose->click();
    });
    EXPECT_EQ(again.EditTemplates("Site", "html"), QDialog::Rejected);
}

// Answers the modal dialogs as they come: each step gets the active modal widget until it says
// it is done; then the next step waits for its dialog.
class ModalDriver : public QObject {
public:
    using Step = std::function<bool(QWidget*)>;
    // Create it before the call that opens the dialog, as that call blocks. The timer then runs
    // inside the dialog's event loop.
    explicit ModalDriver(std::vector<Step> aSteps) : steps(std::move(aSteps)) {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // A step that returns false is called again at the next tick, so it can wait for the
            // right dialog or for a result in it. One tick finishes at most one step, and after
            // the last step further dialogs are left alone.
            if (next < steps.size() && modal && steps[next](modal)) ++next;
        });
        timer.start();
    }
    // Tells that the expected dialogs came and were answered. Without this check a dialog that was
    // not shown would go unnoticed.
    bool Done() const { return next == steps.size(); }
    std::vector<Step> steps;
    size_t next = 0;
    QTimer timer;
};

// The controls of the window shown now that have no accessible name.
QStringList Unnamed(QWidget* aRoot) {
    QStringList out;
    for (QWidget* w : aRoot->findChildren<QWidget*>()) {
        // isVisibleTo leaves out the controls of sections that are not shown now, so the check is
        // repeated for the sections of interest. Controls that take no focus are skipped too.
        if (!w->isVisibleTo(aRoot) || w->focusPolicy() == Qt::NoFocus) continue;
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w) ||
                             qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QPlainTextEdit*>(w);
        if (control && w->accessibleName().isEmpty())
            out << QString::fromLatin1(w->metaObject()->className()) + ":" + w->objectName();
    }
    return out;
}

// Turns a folder into lines of the form "path=content", such as "images/logo.png=PNG", so one
// comparison covers names, places and contents.
QStringList Listing(const QString& aFolder) {
    QStringList out;
    QDirIterator it(aFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        out << QDir(aFolder).relativeFilePath(f) + "=" + QString::fromUtf8(test::readFile(f));
    }
    // The directory iterator gives no fixed order, so the lines are sorted before they are
    // compared.
    out.sort();
    return out;
}

// Follows one HTML template through its sections up to the save, then a Word template that becomes
// a PDF one. The environment and the open function are changed for the first window and put back
// after it.
TEST(EditTemplateWindow, AssetsTagsScriptRenameAndReportLevels) {
    test::TemplateRoots roots;
    roots.add(true, "html", "default", "[config]\nname=Default\ncategory=Web\nextension=html\n");
    test::writeFile(roots.system + "html/default/index.pas.html", "<% PrintLn('x'); %>");
    test::writeFile(roots.system + "html/default/assets/css/site.css", "body{}");
    roots.add(true, "word", "default", "[config]\nname=Word Book\nextension=docx\n");
    roots.add(true, "pdf", "default", "[config]\nname=Pdf Book\ncategory=Print\nextension=pdf\n");
    QTemporaryDir outside;
    test::writeFile(outside.filePath("logo.png"), "PNG");

    // "Edit asset with...": a fixture desktop entry for CSS files whose program is a stub.
    const QString data = outside.filePath("xdg");
    // The blank in the program's name is wanted: the entry's Exec line has to quote the path, and
    // the code that reads it has to respect the quotes.
    const QString stub = outside.filePath("bin/css stub");
    // The script adds a marker to the file it is given. The marker is later seen in the copy being
    // edited, then in the saved asset.
    test::writeFile(stub, "#!/bin/sh\nprintf '/*stub*/' >> \"$1\"\n");
    QFile::setPermissions(stub, QFile::permissions(stub) | QFileDevice::ExeOwner);
    test::writeFile(data + "/applications/cssstub.desktop",
                    ("[Desktop Entry]\nType=Application\nName=CSS stub\nExec=\"" + stub +
                     "\" %f\nMimeType=text/css;\n")
                        .toUtf8());
    // The search path is replaced below, which would also hide the system's MIME types. The link
    // brings them back without the system's desktop entries, and they are needed to know a .css
    // file as text/css.
    QDir().mkpath(outside.filePath("mime"));
    QFile::link("/usr/share/mime", outside.filePath("mime/mime"));
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS"), savedHome = qgetenv("XDG_DATA_HOME");
    // With just these folders searched, the programs installed on the machine do not appear, and
    // the fixture entry is the first in the chooser.
    qputenv("XDG_DATA_DIRS", (data + ":" + outside.filePath("mime")).toUtf8());
    qputenv("XDG_DATA_HOME", outside.filePath("home").toUtf8());
    const auto savedOpen = TFxnCliServiceUtils::DesktopOpen;
    // Shared by the whole process, so the old function is kept above and put back once the window
    // has closed.
    TFxnCliServiceUtils::DesktopOpen = [](const QString& aUrl) {
        // The default application adds a line to the copy it was given.
        QFile f(QUrl(aUrl).toLocalFile());
        if (!f.open(QIODevice::Append)) return false;
        f.write("+edited");
        return true;
    };

    TwinEditTemplate w(nullptr, &roots);
    w.OnChooseImportFile = [&] { return outside.filePath("logo.png"); };
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        // The HTML default duplicated through the duplicate dialog: no kind choice.
        {
            ModalDriver driver({[](QWidget* m) {
                auto* d = qobject_cast<TwinTemplateDuplicate*>(m);
                if (!d) return false;
                // For an HTML template there is no other kind to choose. The Word template further
                // down shows the group.
                EXPECT_FALSE(d->grpKind->isVisible());
                d->edName->setText("Site");
                d->btnDuplicate->click();
                return true;
            }});
            w.actnDuplicate->trigger();
            EXPECT_TRUE(driver.Done());
        }
        ASSERT_EQ(w.cbTemplates->currentText(), "Site");
        ASSERT_TRUE(w.ShowSection("Assets"));
        EXPECT_TRUE(w.tvAssets->isVisible());
        EXPECT_EQ(w.tvAssets->topLevelItem(0)->text(0), "assets");
        // Imported twice: logo.png and logo-1.png.
        w.btnImportAsset->click();
        w.btnImportAsset->click();
        // Three children: the css folder of the standard template, logo.png and logo-1.png. The
        // second import gets a new name and does not replace the first.
        EXPECT_EQ(w.tvAssets->topLevelItem(0)->childCount(), 3);
        // The second import edited through the desktop's default application, before the save.
        TFxnAssetNode* logo1 = w.Assets().Find("/assets/logo-1.png");
        ASSERT_TRUE(logo1);
        w.tvAssets->setCurrentItem(w.AssetItem(logo1));
        {
            ModalDriver driver({[](QWidget* m) {
                auto* d = qobject_cast<TwinEditExternalFile*>(m);
                if (!d) return false;
                d->grab().save("edit-external-asset.png");
                d->btnFinish->click();
                return true;
            }});
            // The opened copy gets "+edited" added, and finishing the dialog takes it back into
            // the asset. The saved file must therefore read "PNG+edited".
            w.btnEditAsset->click();
            EXPECT_TRUE(driver.Done());
        }
        // The style sheet through "Edit asset with...": the chooser lists the fixture entry.
        w.tvAssets->setCurrentItem(w.AssetItem(w.Assets().Find("/assets/css/site.css")));
        {
            // Two dialogs follow each other, so there are two steps: the choice of the program,
            // then the dialog that waits while the copy is edited.
            ModalDriver driver({[](QWidget* m) {
                                    if (m->objectName() != "winOpenWith") return false;
                                    auto* list = m->findChild<QListWidget*>("lbApplications");
                                    EXPECT_EQ(list->item(0)->text(), "CSS stub");
                                    EXPECT_EQ(list->item(list->count() - 1)->text(),
                                              "Other program...");
                                    m->grab().save("edit-asset-with.png");
                                    list->setCurrentRow(0);
                                    qobject_cast<QDialog*>(m)->accept();
                                    return true;
                                },
                                [](QWidget* m) {
                                    auto* d = qobject_cast<TwinEditExternalFile*>(m);
                                    // The stub is a process of its own and may still be running.
                                    // The step waits until the marker is at the end of the copy,
                                    // since finishing earlier would take back the old text.
                                    if (!d || !test::readFile(d->CopyPath()).endsWith("/*stub*/"))
                                        return false;
                                    d->btnFinish->click();
                                    return true;
                                }});
            w.btnEditAssetWith->click();
            // Waits up to ten seconds for the driver, because the edit depends on a process
            // started outside the test.
            EXPECT_TRUE(QTest::qWaitFor([&] { return driver.Done(); }, 10000));
        }
        // A folder, the first logo moved into it.
        // A new folder is named in place.
        w.btnNewAssetFolder->click();
        QApplication::processEvents();
        ASSERT_TRUE(w.Assets().Find("/assets/New Folder/"));
        // The editor for a name in place is a child of the view's viewport, as in Qt's item views.
        auto* nameEditor = w.tvAssets->viewport()->findChild<QLineEdit*>();
        ASSERT_TRUE(nameEditor);
        nameEditor->setText("images");
        QTest::keyClick(nameEditor, Qt::Key_Return);
        // The new name may reach the assets a little after the Return key, so the test waits for
        // it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.Assets().Find("/assets/images/") != nullptr; }));
        QApplication::processEvents();
        EXPECT_TRUE(w.AssetItem(w.Assets().Find("/assets/images/")));
        // The move is made on the assets directly, not by dragging with the mouse. The tree does
        // not know of it, so it is filled again on the next line.
        EXPECT_TRUE(w.Assets().Drop({w.Assets().Find("/assets/logo.png")},
                                    w.Assets().Find("/assets/images/")));
        w.FillAssets();
        w.grab().save("edit-template-assets.png");
        EXPECT_TRUE(Unnamed(&w).isEmpty()) << Unnamed(&w).join(", ").toStdString();

        // An HTML tag for movies.
        ASSERT_TRUE(w.ShowSection("HTML tags"));
        {
            ModalDriver driver({[](QWidget* m) {
                auto* d = qobject_cast<TwinTemplateHtmlTag*>(m);
                if (!d) return false;
                d->memContent->setPlainText("<video src=\"%LOCATION%\"></video>");
                d->btnSave->click();
                return true;
            }});
            w.actnNewMovieTag->trigger();
            EXPECT_TRUE(driver.Done());
        }
        ASSERT_EQ(w.tvHtmlTags->topLevelItemCount(), 1);
        // No extension was entered for the tag, which the list shows as a tag for all of them.
        EXPECT_EQ(w.tvHtmlTags->topLevelItem(0)->text(1), "<all>");
        w.grab().save("edit-template-tags.png");
        EXPECT_TRUE(Unnamed(&w).isEmpty()) << Unnamed(&w).join(", ").toStdString();

        // The script renamed in place; a name without ".pas." is put back.
        ASSERT_TRUE(w.ShowSection("Script files"));
        QListWidgetItem* script = w.lbScripts->item(0);
        // Setting the item's text has the same effect on the list as a name typed in place.
        script->setText("main.pas.html");
        EXPECT_EQ(w.lbScripts->item(0)->text(), "main.pas.html");
        w.lbScripts->item(0)->setText("main.html");
        // The old name is put back through the event loop, so the events are handled before the
        // text is read.
        QApplication::processEvents();
        EXPECT_EQ(w.lbScripts->item(0)->text(), "main.pas.html");
        w.btnSave->click();
    });
    EXPECT_EQ(w.EditTemplates(QString(), QString()), QDialog::Accepted);
    EXPECT_TRUE(ran);
    TFxnCliServiceUtils::DesktopOpen = savedOpen;
    qputenv("XDG_DATA_DIRS", savedDirs);
    qputenv("XDG_DATA_HOME", savedHome);

    const QString site = roots.user + "html/Site/";
    // The listing shows the results of the steps at once: the stub's marker in the style sheet,
    // the first logo moved to images, and the second one edited in its place.
    EXPECT_EQ(Listing(site + "assets"),
              QStringList(
                  {"css/site.css=body{}/*stub*/", "images/logo.png=PNG", "logo-1.png=PNG+edited"}));
    EXPECT_TRUE(QFileInfo(site + "main.pas.html").isFile());
    // A rename must not leave the old script behind, or the template would have two.
    EXPECT_FALSE(QFileInfo::exists(site + "index.pas.html"));
    EXPECT_EQ(QDir(site + "tags").entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(roots.system + "html/default/assets/logo.png"))
        << "the standard template is untouched";

    // A Word template duplicated to PDF; a title level edited through the text layout dialog.
    TwinEditTemplate report(nullptr, &roots);
    QTimer::singleShot(0, [&] {
        {
            ModalDriver driver({[](QWidget* m) {
                auto* d = qobject_cast<TwinTemplateDuplicate*>(m);
                if (!d) return false;
                EXPECT_TRUE(d->grpKind->isVisible());
                EXPECT_TRUE(d->rbWord->isChecked());
                d->rbPdf->setChecked(true);
                d->edName->setText("Printed");
                d->btnDuplicate->click();
                return true;
            }});
            report.actnDuplicate->trigger();
            EXPECT_TRUE(driver.Done());
        }
        EXPECT_EQ(report.cbTemplates->currentText(), "Printed");
        // Choosing PDF for a Word template changes the kind of the duplicate, so it is saved under
        // pdf and not under word.
        EXPECT_EQ(report.Logic().Current().kind, "pdf");
        ASSERT_TRUE(report.ShowSection("Page settings"));
        report.cbPaperSize->setCurrentText("A5");
        EXPECT_TRUE(Unnamed(&report).isEmpty()) << Unnamed(&report).join(", ").toStdString();
        // A5 is a named paper size, so the fields for a custom size stay disabled.
        EXPECT_FALSE(report.grpCustom->isEnabled());
        ASSERT_TRUE(report.ShowSection("Headers / Footers"));
        // PDF: the first-page header option does not touch the footer's.
        report.chkSpecific[0][0]->click();
        // The first index is 0 for the header and 1 for the footer, the second is 0 for the
        // first-page option. Clicking the header's must leave the footer's unchecked.
        EXPECT_FALSE(report.chkSpecific[1][0]->isChecked());
        EXPECT_TRUE(report.btnClearHeaderFooter[0][1]->isEnabled());
        EXPECT_FALSE(report.btnClearHeaderFooter[1][1]->isEnabled());
        report.grab().save("edit-template-headers.png");
        EXPECT_TRUE(Unnamed(&report).isEmpty()) << Unnamed(&report).join(", ").toStdString();
        ASSERT_TRUE(report.ShowSection("Topic titles"));
        QApplication::processEvents();
        report.grab().save("edit-template-levels.png");
        EXPECT_TRUE(Unnamed(&report).isEmpty()) << Unnamed(&report).join(", ").toStdString();
        {
            ModalDriver driver({[](QWidget* m) {
                auto* d = qobject_cast<TwinReportTemplateTextLayout*>(m);
                if (!d) return false;
                EXPECT_TRUE(d->grpAlignment->isVisible());
                d->cbSize->setCurrentText("30");
                d->btnOk->click();
                return true;
            }});
            // Mode and level together name what is edited: title level 2 is saved in the section
            // level2, where the size 30 is looked up at the end.
            report.EditLevel(TTextLayoutMode::tlmTitle, 2);
            EXPECT_TRUE(driver.Done());
        }
        EXPECT_TRUE(report.Logic().Modified());
        report.btnSave->click();
    });
    // The window opens on the template of this name and kind, so the duplicate starts from the
    // Word template without choosing it in the list.
    EXPECT_EQ(report.EditTemplates("Word Book", "word"), QDialog::Accepted);
    const TFxnIniDocument ini = TFxnIniDocument::Load(roots.user + "pdf/Printed/template.info");
    EXPECT_EQ(ini.ReadString("config", "name"), "Printed");
    EXPECT_EQ(ini.ReadString("config", "extension"), "pdf");
    EXPECT_EQ(ini.ReadString("config", "PageSize"), "A5");
    EXPECT_EQ(ini.ReadString("level2", "Size"), "30");
}

}  // namespace
