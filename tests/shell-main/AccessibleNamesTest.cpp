// Every control the shell shows has an accessible name (its caption, label or tooltip), so a
// screen reader and the scenarios of tests/scenarios can find it: the main window with the
// welcome frame, the topic editor and the project options, the new project dialog and the keyword
// association dialog are walked widget by widget, items of lists and trees included.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "MainFixture.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "platform/container/Container.h"
#include "platform/ui/Ribbon.h"
#include "richtext/view/RVEditControl.h"
#include "shell/options/fr_Cli_ProjectOptions.h"
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/main/fr_Cli_Welcome.h"
#include "shell/editor/w_Cli_DateTimeFormat.h"
#include "shell/find/w_Cli_FindAndReplace.h"
#include "shell/library/m_Cli_LibraryCommands.h"
#include "shell/options/w_Cli_InstallDictionaries.h"
#include "shell/tree/w_Cli_KeywordAssociation.h"
#include "shell/library/w_Cli_LibraryImport.h"
#include "shell/library/w_Cli_LibraryItem.h"
#include "shell/main/w_Cli_NewProject.h"
#include "core/Fxn.Cli.Services.SyntaxHighlighter.h"
#include "shell/options/Fxn.Cli.Forms.Options.ShortcutPopup.h"
#include "shell/options/w_Cli_Configuration.h"
#include "shell/templates/w_Cli_SyntaxHighlighterEdit.h"
#include <QListWidget>

using namespace fxn;
using namespace shelltest;

namespace {

// What a user operates: each needs a name.
bool interactive(QWidget* w) {
    if (qobject_cast<QScrollBar*>(w)) return false;
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QAbstractItemView*>(w) || qobject_cast<QTabBar*>(w) ||
           qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
           qobject_cast<QAbstractSlider*>(w) || qobject_cast<TRVEditControl*>(w);
}

// Parts Qt makes inside its own composite widgets (the line edit of a combo or spin box, the
// editor of a view, a dock's title buttons, a tab bar's scroll arrows) speak through their owner.
bool partOfAComposite(QWidget* w) {
    if (w->objectName().startsWith(QLatin1String("qt_"))) return true;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) ||
            qobject_cast<QAbstractItemView*>(p) || qobject_cast<QTabBar*>(p) ||
            qobject_cast<QLineEdit*>(p))
            return true;
        // A combo box's pop-up list is a window of its own, made the first time it opens.
        if (p->isWindow())
            return qstrcmp(p->metaObject()->className(), "QComboBoxPrivateContainer") == 0;
    }
    return false;
}

QString describe(QWidget* w) {
    QStringList path;
    for (QWidget* p = w; p; p = p->parentWidget()) {
        path.prepend(QString::fromLatin1(p->metaObject()->className()) +
                     (p->objectName().isEmpty() ? QString() : QLatin1Char('#') + p->objectName()));
        if (p->isWindow()) break;
    }
    return path.join(QLatin1String(" > "));
}

// The controls below a window without a name, and the items of its views without one.
QStringList unnamed(QWidget* window) {
    QStringList out;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        if (qobject_cast<QMenu*>(w) || !interactive(w) || partOfAComposite(w)) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a) {
            out << describe(w) + QStringLiteral(" (no accessible interface)");
            continue;
        }
        if (a->text(QAccessible::Name).trimmed().isEmpty()) out << describe(w);
        if (!qobject_cast<QAbstractItemView*>(w)) continue;
        // The rows a reader walks: each with its text (in its first column).
        const int shown = std::min(a->childCount(), 200);
        for (int i = 0; i < shown; ++i) {
            QAccessibleInterface* item = a->child(i);
            if (!item) continue;
            const QAccessible::Role role = item->role();
            if (role != QAccessible::Cell && role != QAccessible::ListItem &&
                role != QAccessible::TreeItem)
                continue;
            if (QAccessibleTableCellInterface* cell = item->tableCellInterface();
                cell && cell->columnIndex() > 0)
                continue;
            if (item->text(QAccessible::Name).trimmed().isEmpty())
                out << describe(w) + QStringLiteral(" item %1").arg(i);
        }
    }
    return out;
}

class AccessibleNames : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        window->resize(1400, 900);
    }
    void openProject() { newProjectWithTopics("Names", {"Alpha", "\tAlpha.A", "Beta"}); }
};

}  // namespace

TEST_F(AccessibleNames, EveryControlOfTheWindowsHasAName) {
    // The welcome frame in the main window, with the backstage open.
    ASSERT_NE(qobject_cast<TfrmWelcome*>(window->CurrentFrame()), nullptr);
    EXPECT_EQ(unnamed(window.get()), QStringList()) << "main window with the welcome frame";

    openProject();
    select(ids["Alpha"]);
    ASSERT_NE(qobject_cast<TfrmTopicEditor*>(window->CurrentFrame()), nullptr);
    EXPECT_EQ(unnamed(window.get()), QStringList()) << "main window with the topic editor";

    select(connection->Topics().GetProjectTopic());
    ASSERT_NE(qobject_cast<TfrmProjectOptions*>(window->CurrentFrame()), nullptr);
    EXPECT_EQ(unnamed(window.get()), QStringList()) << "main window with the project options";

    TwinNewProject newProject(window.get());
    newProject.show();
    settle();
    EXPECT_EQ(unnamed(&newProject), QStringList()) << "new project dialog";
    newProject.hide();

    const QString keyword = connection->Keywords().CreateKeyword();
    connection->Keywords().SetKeywordCaption(keyword, QStringLiteral("kw"));
    auto* toc = window->findChild<TfrCliToc*>();
    ASSERT_NE(toc, nullptr);
    TwinKeywordAssociation association(toc->tvToc(), window.get());
    association.LoadAssociation(keyword);
    association.show();
    settle();
    EXPECT_EQ(unnamed(&association), QStringList()) << "keyword association dialog";
    association.hide();

    TwinFindAndReplace* find = FxnFindAndReplaceWindow();
    ASSERT_NE(find, nullptr);
    find->ShowWindow();
    settle();
    for (int page = 0; page < find->pcFind->count(); ++page) {
        find->pcFind->setCurrentIndex(page);
        find->pcReplace->setCurrentIndex(page % find->pcReplace->count());
        EXPECT_EQ(unnamed(find), QStringList()) << "find and replace window, page " << page;
    }
    find->hide();

    TwinDateTimeFormat dates(window.get(), QLocale::c(), {});
    dates.show();
    settle();
    EXPECT_EQ(unnamed(&dates), QStringList()) << "date and time format dialog";
    dates.hide();

    TwinInstallDictionaries install(window.get(), nullptr);
    install.show();
    settle();
    EXPECT_EQ(unnamed(&install), QStringList()) << "install dictionaries dialog";

    TwinConfiguration options(window.get());
    options.show();
    settle();
    for (int page = 0; page < options.Pages->count(); ++page) {
        options.Pages->setCurrentIndex(page);
        EXPECT_EQ(unnamed(&options), QStringList()) << "options dialog, page " << page;
    }
    options.hide();
    TwinShortcutEditor shortcut;
    shortcut.show();
    settle();
    EXPECT_EQ(unnamed(&shortcut), QStringList()) << "shortcut editor";
    shortcut.hide();
    TwinSyntaxHighlighterEdit highlighters(window.get(),
                                           container::ServiceLocator::global()
                                               .resolve<IFxnCliServiceSyntaxHighlighter>()
                                               .GetAvailableHighlighters(),
                                           dir.filePath("syntax/"), QString());
    highlighters.show();
    highlighters.lbLanguages->setCurrentRow(0);
    settle();
    EXPECT_EQ(unnamed(&highlighters), QStringList()) << "syntax highlighting editor";
}

// Ribbon buttons answer on the bus with their captions, and their actions return at once: a split
// button's menu opens after the call (a caller is never held while the menu is open).
TEST_F(AccessibleNames, RibbonButtonsAnswerWithCaptionsAndTheirActionsReturn) {
    openProject();
    auto* ribbon = window->findChild<ui::Ribbon*>();
    ASSERT_NE(ribbon, nullptr);
    QToolButton* split = nullptr;
    QToolButton* plain = nullptr;
    for (ui::RibbonTab* tab : ribbon->tabs())
        for (ui::RibbonGroup* group : tab->groups())
            for (QWidget* item : group->items())
                if (auto* b = qobject_cast<QToolButton*>(item)) {
                    if (!split && b->menu() && b->popupMode() == QToolButton::MenuButtonPopup &&
                        b->objectName() == QLatin1String("actnTocAdd"))
                        split = b;
                    if (!plain && !b->menu() && b->objectName() == QLatin1String("actnTocRename"))
                        plain = b;
                }
    ASSERT_NE(split, nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(split);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), split->defaultAction()->text().remove(QLatin1Char('&')));
    QAccessibleActionInterface* actions = a->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    QMenu* menu = split->menu();
    bool menuShown = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, menu, [&] {
        if (!menu->isVisible()) return;
        menuShown = true;
        menu->close();
    });
    watch.start();
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    // Back before the menu opened; it opens on the next turn of the event loop.
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(fxn::test::waitFor([&] { return menuShown; }));

    // "press" clicks on the next turn too.
    ASSERT_NE(plain, nullptr);
    QAccessibleInterface* add = QAccessible::queryAccessibleInterface(plain);
    EXPECT_EQ(add->text(QAccessible::Name), QStringLiteral("Rename"));
    int clicks = 0;
    QObject::connect(plain, &QToolButton::clicked, plain, [&] { ++clicks; });
    add->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 0);
    settle();
    EXPECT_EQ(clicks, 1);
}

// The library item dialog, with the pages and property rows of every kind.
TEST_F(AccessibleNames, LibraryItemDialogNamesEveryControl) {
    openProject();
    for (int kind = 1; kind <= 11; ++kind) {
        if (kind == 4) continue;
        QStringList missing;
        whenModal([&missing](QWidget* w) {
            missing = unnamed(w);
            static_cast<QDialog*>(w)->reject();
        });
        FxnLibraryItemDialog().Insert(kind, QString(), true);
        EXPECT_EQ(missing, QStringList()) << "library item dialog, kind " << kind;
    }
}

// The library import dialog with a row.
TEST_F(AccessibleNames, LibraryImportDialogNamesEveryControl) {
    openProject();
    const QString file = dir.filePath(QStringLiteral("shot.png"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(file));
    TwinLibraryImport dialog(*connection, window.get());
    QStringList missing;
    whenModal([&missing](QWidget* w) {
        missing = unnamed(w);
        static_cast<QDialog*>(w)->reject();
    });
    dialog.ShowImportForFiles({file}, QString());
    EXPECT_EQ(missing, QStringList());
}
