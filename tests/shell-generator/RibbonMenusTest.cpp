// The ribbon's dynamic menus: each item list from its data (a table of cases), then the menus
// themselves refilled on opening with their designed items kept, and their items' clicks.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include "shell/main/u_Cli_RibbonMenus.h"

using namespace fxn;

namespace {

// An entry as text: "caption|tag|image|flags" with flags g(roup) d(isabled) c(hecked) k(eep
// open) and the children in brackets.
QString describe(const TFxnMenuEntries& anEntries) {
    QStringList out;
    for (const TFxnMenuEntry& e : anEntries) {
        QString flags;
        if (e.BeginGroup) flags += u'g';
        if (!e.Enabled) flags += u'd';
        // A capital C means checkable and checked, a small c checkable but unchecked. An entry
        // that cannot be checked gets neither.
        if (e.Checkable) flags += e.Checked ? u'C' : u'c';
        if (e.KeepOpen) flags += u'k';
        // The text tag wins and the number stands in when it is empty, so an entry with neither
        // reads as 0, as in "(no highlighters available)|0|-1|gd".
        QString text = e.Caption + u'|' + (e.Tag.isEmpty() ? QString::number(e.IntTag) : e.Tag) +
                       u'|' + QString::number(e.Image) + u'|' + flags;
        if (!e.Children.empty()) text += u'[' + describe(e.Children) + u']';
        out << text;
    }
    return out.join(u"; ");
}

TFxnTemplateHierarchy node(const QString& aName, const QString& aKind,
                           std::vector<TFxnTemplateHierarchy> aSubs = {}) {
    // A node without children gets a path, "Pascal" becoming "/t/Pascal", and a family gets an
    // empty one. Testing aSubs before moving it is sound because the parts of a braced list are
    // evaluated from left to right.
    return {aName, aSubs.empty() ? "/t/" + aName : QString(), aKind, {}, {}, std::move(aSubs)};
}

// The name becomes the suffix of the test's name, so it may hold letters, digits and underscores
// but no spaces. The entries are made by a function, which puts the call under test inside the
// test's body and not in the static set-up of the table.
struct EntriesCase {
    const char* name;
    std::function<TFxnMenuEntries()> make;
    const char* expected;
};

class MenuEntries : public ::testing::TestWithParam<EntriesCase> {};

TEST_P(MenuEntries, FollowTheirData) {
    EXPECT_EQ(describe(GetParam().make()).toStdString(), GetParam().expected);
}

TFxnRecentList places(int aCount) {
    TFxnRecentList list;
    // Odd numbers give folders and even ones files, so places(2) holds "/site/1/" and
    // "/site/2.html" and any list of two or more has both kinds.
    for (int i = 1; i <= aCount; ++i)
        list.push_back({QString(), i % 2 ? QStringLiteral("/site/%1/").arg(i)
                                         : QStringLiteral("/site/%1.html").arg(i)});
    return list;
}
bool isFolder(const QString& aPath) {
    // Decides by the trailing slash alone, so the made-up places need not exist on disk.
    return aPath.endsWith(u'/');
}

// Each expected text is written in the form of describe(). An empty list gives a disabled line for
// the highlighters but no entry at all for dictionaries and places. Of six places the first five
// are kept in their order, with image 195 for a folder and 0 for a file.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuEntries,
    ::testing::Values(
        EntriesCase{"highlighters",
                    [] {
                        // The first highlighter alone begins a group, which is what sets the list
                        // apart from the designed items in front of it.
                        return FxnHighlighterMenuEntries(
                            {{nullptr, "C++", "cpp"}, {nullptr, "Pascal", "pascal"}});
                    },
                    "C++|cpp|-1|g; Pascal|pascal|-1|"},
        EntriesCase{"no_highlighters", [] { return FxnHighlighterMenuEntries({}); },
                    "(no highlighters available)|0|-1|gd"},
        EntriesCase{"dictionaries_in_list_order",
                    [] {
                        // English is active and listed second: it must be checked where it stands
                        // and not move to the front. Both entries keep the menu open, and their
                        // tags are the locale numbers.
                        TFxnDictionaryInfo de, en;
                        de.name = "Deutsch";
                        de.localeid = 1031;
                        en.name = "English";
                        en.localeid = 1033;
                        en.active = true;
                        return FxnDictionaryMenuEntries({de, en});
                    },
                    "Deutsch|1031|-1|ck; English|1033|-1|Ck"},
        EntriesCase{"no_dictionaries", [] { return FxnDictionaryMenuEntries({}); }, ""},
        EntriesCase{"code_templates_family_and_single_others_left_out",
                    [] {
                        // The kind is compared without regard to case, so "CODE" is accepted,
                        // while the html and pdf templates drop out, the pdf one together with its
                        // child. The family "C headers" has no path of its own and reads as 0, its
                        // two children carrying theirs.
                        return FxnCodeTemplateMenuEntries(
                            {node("C headers", "code",
                                  {node("consts", "code"), node("enum", "code")}),
                             node("Default", "html"), node("Pascal", "CODE"),
                             node("Book", "pdf", {node("A4", "pdf")})});
                    },
                    "C headers|0|135|[consts|/t/consts|135|; enum|/t/enum|135|]; "
                    "Pascal|/t/Pascal|135|"},
        EntriesCase{"six_places_show_five",
                    [] { return FxnRecentPlaceMenuEntries(places(6), isFolder); },
                    "/site/1/|/site/1/|195|; /site/2.html|/site/2.html|0|; "
                    "/site/3/|/site/3/|195|; /site/4.html|/site/4.html|0|; "
                    "/site/5/|/site/5/|195|"},
        EntriesCase{"no_places", [] { return FxnRecentPlaceMenuEntries({}, isFolder); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// What a menu shows: captions, "-" a separator, "-Caption" a section, "*" checked, ">" a submenu.
QStringList shown(const QMenu& aMenu) {
    QStringList out;
    for (QAction* a : aMenu.actions()) {
        // A section made by QMenu::addSection is a separator action with a text, so this one test
        // covers both and a plain separator comes out as a bare "-".
        if (a->isSeparator())
            out << u'-' + a->text();
        else
            out << (a->menu() ? QStringLiteral(">") : QString()) + a->text() +
                       (a->isChecked() ? QStringLiteral("*") : QString());
    }
    return out;
}

void open(QMenu& aMenu) {
    // Sends the signal that Qt sends before a menu appears, which is when the refill happens,
    // without putting a window on the screen.
    emit aMenu.aboutToShow();
}

// Stands in for the program behind the menus. The sources read the members anew at each call, so a
// test changes a member and opens the menu again to see the effect. The callbacks hold a pointer
// to this object, so it must not be copied or moved, and it is declared before the menus that use
// it.
struct Recorder {
    QStringList calls;
    TFxnRibbonMenuSources sources;
    TFxnSyntaxHighlighterClassArray highlighters{{nullptr, "C++", "cpp"}};
    TFxnDictionaryInfoArray dictionaries;
    TFxnTemplateHierarchyArray templates;
    TFxnRecentList recent;
    Recorder() {
        TFxnDictionaryInfo en;
        en.name = "English";
        en.localeid = 1033;
        dictionaries = {en};
        templates = {node("Pascal", "code")};
        recent = places(2);
        sources.Highlighters = [this] { return highlighters; };
        sources.Dictionaries = [this] { return dictionaries; };
        sources.Templates = [this] { return templates; };
        sources.RecentPlaces = [this] { return recent; };
        sources.IsFolder = isFolder;
        sources.HighlightSelection = [this](const QString& c) { calls << "highlight " + c; };
        // Flips the active flag as well as recording the call, so that the next refill has a
        // changed state to show.
        sources.SwitchDictionary = [this](std::uint32_t id) {
            calls << "switch " + QString::number(id);
            for (TFxnDictionaryInfo& d : dictionaries)
                if (d.localeid == id) d.active = !d.active;
        };
        sources.GenerateCode = [this](const QString& f) { calls << "generate " + f; };
        sources.ServePlace = [this](const QString& p) { calls << "serve " + p; };
    }
};

QAction* item(const QMenu& aMenu, const QString& aCaption) {
    // Looks at the menu's own items and not into submenus; the result is null when no caption
    // matches exactly.
    for (QAction* a : aMenu.actions())
        if (a->text() == aCaption) return a;
    return nullptr;
}

TEST(RibbonMenus, EachMenuKeepsItsDesignedItemsAndReplacesTheRest) {
    Recorder r;
    // These actions live on the stack and QMenu::addAction does not take ownership of an action
    // passed to it. A refill may therefore remove and delete what it added itself, but must never
    // delete one of these.
    QAction customize("Customize syntax highlighters..."), install("Install more dictionaries..."),
        generate("Generate help"), chm("CHM"), launch("Web server");

    QMenu highlight;
    highlight.addAction(&customize);
    FxnJoinRibbonMenu(highlight, TFxnRibbonMenu::SyntaxHighlighters, r.sources);
    EXPECT_EQ(highlight.objectName(), "barBtnSyntaxHighlighter");
    open(highlight);
    open(highlight);  // twice: nothing doubles
    EXPECT_EQ(shown(highlight), QStringList({"Customize syntax highlighters...", "-", "C++"}));
    // With the list empty the old "C++" item has to go and a disabled line takes its place.
    r.highlighters.clear();
    open(highlight);
    EXPECT_EQ(shown(highlight), QStringList({"Customize syntax highlighters...", "-",
                                             "(no highlighters available)"}));
    EXPECT_FALSE(item(highlight, "(no highlighters available)")->isEnabled());
    // Painting must be switched on after a refill, or the menu would stay blank.
    EXPECT_TRUE(highlight.updatesEnabled());

    QMenu languages;
    // Here the designed items stand at the end, so the dictionaries must go in front of the
    // separator and not after the last item.
    languages.addSeparator();
    languages.addAction(&install);
    FxnJoinRibbonMenu(languages, TFxnRibbonMenu::Dictionaries, r.sources);
    EXPECT_EQ(languages.objectName(), "barBtnLanguages");
    open(languages);
    TFxnDictionaryInfo de;
    de.name = "Deutsch";
    de.localeid = 1031;
    de.active = true;
    // Put at the front of the source to show that a refill follows the list's order and does not
    // just append what is new.
    r.dictionaries.insert(r.dictionaries.begin(), de);
    open(languages);
    EXPECT_EQ(shown(languages),
              QStringList({"Deutsch*", "English", "-", "Install more dictionaries..."}));

    QMenu code;
    code.addAction(&generate);
    // Two sections, of which the first already has a designed item: the templates belong under the
    // last one, and "CHM" must stay where it is.
    code.addSection("Quick generate");
    code.addAction(&chm);
    code.addSection("Code generation");
    FxnJoinRibbonMenu(code, TFxnRibbonMenu::GenerateHelp, r.sources);
    EXPECT_EQ(code.objectName(), "mnuGenerateHelp");
    open(code);
    r.templates.push_back(node("C", "code", {node("consts", "code")}));
    open(code);
    EXPECT_EQ(shown(code), QStringList({"Generate help", "-Quick generate", "CHM",
                                        "-Code generation", "Pascal", ">C"}));
    // the designed commands are never freed
    EXPECT_EQ(code.actions().first(), &generate);

    QMenu places;
    places.addAction(&launch);
    places.addSection("Recent places");
    FxnJoinRibbonMenu(places, TFxnRibbonMenu::RecentPlaces, r.sources);
    EXPECT_EQ(places.objectName(), "mnuHttpServerRecentPlaces");
    // The local menu hides the function of the same name, hence the leading colons. Seven places
    // are more than a menu shows, so the count is the two designed items plus the limit; the
    // single place afterwards proves that the surplus items are removed.
    r.recent = ::places(7);
    open(places);
    EXPECT_EQ(shown(places).size(), 2 + kFxnRecentPlacesShown);
    r.recent = ::places(1);
    open(places);
    EXPECT_EQ(shown(places), QStringList({"Web server", "-Recent places", "/site/1/"}));
}

TEST(RibbonMenus, ClicksActOnTheItemsDatum) {
    Recorder r;
    r.templates.push_back(node("C", "code", {node("consts", "code")}));
    QMenu highlight, languages, code, places;
    FxnJoinRibbonMenu(highlight, TFxnRibbonMenu::SyntaxHighlighters, r.sources);
    FxnJoinRibbonMenu(languages, TFxnRibbonMenu::Dictionaries, r.sources);
    FxnJoinRibbonMenu(code, TFxnRibbonMenu::GenerateHelp, r.sources);
    FxnJoinRibbonMenu(places, TFxnRibbonMenu::RecentPlaces, r.sources);
    // The data items do not exist until a menu has been opened, so this has to come before any
    // lookup by caption.
    for (QMenu* m : {&highlight, &languages, &code, &places}) open(*m);
    item(highlight, "C++")->trigger();
    item(languages, "English")->trigger();
    item(code, "Pascal")->trigger();
    // "consts" sits in the submenu of "C", where item() does not look.
    item(code, "C")->menu()->actions().first()->trigger();
    item(places, "/site/2.html")->trigger();
    // What arrives is the datum and not the caption: "cpp" for "C++", 1033 for "English" and the
    // template's path for "Pascal".
    EXPECT_EQ(r.calls, QStringList({"highlight cpp", "switch 1033", "generate /t/Pascal",
                                    "generate /t/consts", "serve /site/2.html"}));
}

TEST(RibbonMenus, ADictionaryToggledStaysInTheOpenMenuAndShowsItsStateOnTheNextOpening) {
    Recorder r;
    QAction install("Install more dictionaries...");
    QMenu languages;
    languages.addSeparator();
    languages.addAction(&install);
    FxnJoinRibbonMenu(languages, TFxnRibbonMenu::Dictionaries, r.sources);
    // A real popup is needed here, since staying open depends on how the menu handles mouse and
    // key events. The wait that follows makes sure it is on screen before it is clicked.
    languages.popup(QPoint(10, 10));
    QTest::qWaitForWindowExposed(&languages);
    QAction* english = item(languages, "English");
    ASSERT_NE(english, nullptr);
    EXPECT_FALSE(english->isChecked());
    // The click goes to the menu widget at the item's place; triggering the action directly would
    // bypass the closing that is being tested.
    QTest::mouseClick(&languages, Qt::LeftButton, {}, languages.actionGeometry(english).center());
    EXPECT_TRUE(languages.isVisible());
    EXPECT_EQ(r.calls, QStringList({"switch 1033"}));
    // by key too
    languages.setActiveAction(english);
    QTest::keyClick(&languages, Qt::Key_Return);
    EXPECT_TRUE(languages.isVisible());
    EXPECT_EQ(r.calls.size(), 2);
    // a plain item closes the menu as usual
    bool installed = false;
    QObject::connect(&install, &QAction::triggered, [&] { installed = true; });
    QTest::mouseClick(&languages, Qt::LeftButton, {}, languages.actionGeometry(&install).center());
    EXPECT_TRUE(installed);
    EXPECT_FALSE(languages.isVisible());
    // switched twice: off again on the next opening
    r.calls.clear();
    // English starts inactive; the click made it active and the Return key inactive again. This
    // third switch, sent straight to the source while the menu is closed, makes it active, so the
    // next opening must show it checked.
    r.sources.SwitchDictionary(1033);
    languages.popup(QPoint(10, 10));
    EXPECT_TRUE(item(languages, "English")->isChecked());
    languages.hide();
}

TEST(RibbonMenus, AFailingSourceLeavesTheMenuUsable) {
    Recorder r;
    // The source throws while the menu is being filled, which runs inside a signal's slot. The
    // exception has to be caught there, since it must not pass through Qt's signal code.
    r.sources.Templates = []() -> TFxnTemplateHierarchyArray {
        throw std::runtime_error("catalogue gone");
    };
    QAction generate("Generate help");
    QMenu code;
    code.addAction(&generate);
    code.addSection("Code generation");
    FxnJoinRibbonMenu(code, TFxnRibbonMenu::GenerateHelp, r.sources);
    EXPECT_NO_THROW(open(code));
    // The designed items survive and nothing is added.
    EXPECT_EQ(shown(code), QStringList({"Generate help", "-Code generation"}));
    // The failing path has to switch painting back on too.
    EXPECT_TRUE(code.updatesEnabled());
}

}  // namespace
