// The ribbon's font name box: a font box in place of the layout's text box, showing the font at
// the caret; its recent fonts are the project's ("FontMRU"): stored on save, read on open,
// emptied by a new project.
#include <QApplication>
#include <QTest>

#include "data/client/Fxn.Data.Meta.h"
#include "platform/ui/FontComboBox.h"
#include "richtext/view/RVEditControl.h"
#include "shell-main/MainFixture.h"
#include "shell/editor/fr_Cli_TopicEditor.h"

using namespace fxn;
using namespace shelltest;

TEST_F(MainWindow, TheFontBoxKeepsTheProjectsRecentFonts) {
    // On a narrow screen the Font group starts folded: the box is then in the group's popup.
    ui::FontComboBox* box = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("barComboFontName"))
            box = qobject_cast<ui::FontComboBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->accessibleName(), "Font name");
    // Without a project there is nothing to give a font to.
    EXPECT_FALSE(box->isEnabled());
    const QString file = path("fonts.fxn");
    const QStringList lines{"Alpha"};
    ASSERT_TRUE(general->NewProject("Fonts", 1033, &lines, file, false));
    settle();
    EXPECT_TRUE(box->RecentFonts().isEmpty());
    EXPECT_TRUE(box->isEnabled());
    box->AddRecentFont("DejaVu Serif");
    box->AddRecentFont("Liberation Mono");
    projects().SaveProject();
    EXPECT_EQ(
        connection->ProjectsMeta().GetItemMetaListValue(projects().GetProjectId(), "FontMRU").Items,
        (QStringList{"Liberation Mono", "DejaVu Serif"}));
    projects().CloseProject();
    settle();
    EXPECT_FALSE(box->isEnabled());
    // A new project starts without recent fonts; the saved one brings its own back.
    ASSERT_TRUE(general->NewProject("Other", 1033, &lines, path("other.fxn"), false));
    settle();
    EXPECT_TRUE(box->RecentFonts().isEmpty());
    projects().SetProjectModified(false);
    projects().CloseProject();
    settle();
    ASSERT_TRUE(general->OpenProject(file, true, true));
    settle();
    EXPECT_EQ(box->RecentFonts(), (QStringList{"Liberation Mono", "DejaVu Serif"}));
    EXPECT_TRUE(box->isEnabled());
}
