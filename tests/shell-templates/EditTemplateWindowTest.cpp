// The template editor window on temporary template roots: a standard template is read-only, a
// duplicate of it is the user's own, its extension and hooks are edited and saved, and the saved
// template reads back unchanged.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "../templates/TemplateFixture.h"
#include "platform/codeedit/CodeEditor.h"
#include "shell/w_Cli_EditTemplate.h"
#include "templates/Fxn.Cli.IniDocument.h"

using namespace fxn;

namespace {

TEST(EditTemplateWindow, DuplicateTheStandardTemplateEditAndSave) {
    test::TemplateRoots roots;
    roots.add(true, "html", "default", "[config]\nname=Default\ncategory=Web\nextension=html\n");
    test::writeFile(roots.system + "html/default/index.pas.html", "<% PrintLn('x'); %>");
    roots.add(true, "code", "consts", "[config]\nname=Consts\n");

    TwinEditTemplate w(nullptr, &roots);
    w.OnPrompt = [](const QString&, QString& value) {
        value = QStringLiteral("Site");
        return true;
    };
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        EXPECT_EQ(w.cbTemplates->count(), 1) << "code templates are not listed";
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
        QTest::keyClicks(w.edFileExtension, "x");
        w.lbSections->setCurrentRow(3);
        w.btnHelpIdHook->click();
        EXPECT_TRUE(w.Logic().Modified());
        w.grab().save("edit-template-hooks.png");
        w.btnSave->click();
    });
    EXPECT_EQ(w.EditTemplates(QString(), QString()), QDialog::Accepted);
    EXPECT_TRUE(ran);

    const QString site = roots.user + "html/Site/";
    const TFxnIniDocument ini = TFxnIniDocument::Load(site + "template.info");
    EXPECT_EQ(ini.ReadString("config", "name"), "Site");
    EXPECT_EQ(ini.ReadString("config", "extension"), "htmlx");
    EXPECT_EQ(test::readFile(site + "index.pas.html"), "<% PrintLn('x'); %>");
    EXPECT_TRUE(test::readFile(site + "hooks/hooks.pas").contains("function Hook_HelpIds("));

    // Reopened on it: the saved values, nothing modified.
    TwinEditTemplate again(nullptr, &roots);
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(again.cbTemplates->currentText(), "Site");
        EXPECT_EQ(again.edFileExtension->text(), "htmlx");
        EXPECT_TRUE(again.synHooks->toPlainText().contains("Hook_HelpIds"));
        EXPECT_FALSE(again.Logic().Modified());
        again.btnClose->click();
    });
    EXPECT_EQ(again.EditTemplates("Site", "html"), QDialog::Rejected);
}

}  // namespace
