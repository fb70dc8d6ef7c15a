// The layout of the main window's commands, as data, and the builders that read it.
#include "shell/main/u_Cli_RibbonLayout.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <memory>

#include "platform/ui/Actions.h"
#include "shell/main/m_Cli_General.h"
#include "platform/ui/Ribbon.h"

namespace fxn {
namespace {

// The third value is the context: -1 for an ordinary tab, 0 for the picture tools and 1 for the
// table tools, as FxnBuildRibbon maps them. The captions are also the keys that tie the rows of
// groupRows to a tab, so a caption changed here must change there too.
const QList<TFxnRibbonTabRow> kTabs = {
    {"Home", "H", -1},  {"Write", "W", -1}, {"Insert", "N", -1},
    {"Tools", "T", -1}, {"Format", "F", 0}, {"Layout", "L", 1},
};

// Shared by the topic properties drop-down of the ribbon and the "menu.toc" surface. It has no
// comma at either end, so whoever joins it to other items adds them. "[Custom text]" may stand
// twice because fillMenu puts the owning menu's name before the caption in the key.
const char* const kTopicProperties =
    "#barGalTopicIcon,"
    "actnTopicKind(actnTopicNormal,actnTopicEmpty,actnTopicLinkUrl,actnTopicLinkFile),"
    "actnTopicHeaderOptions(actnTopicHeaderDefault,actnTopicHeaderHidden,-,actnTopicHeaderCustom,"
    "[Custom text]),"
    "actnTopicFooterOptions(actnTopicFooterDefault,actnTopicFooterHidden,-,actnTopicFooterCustom,"
    "[Custom text]),"
    "actnTopicStatus(actnStatusManage,-Status),"
    "actnTopicIncludedInBuild(actnManageBuildTags,-Builds,actnTopicIncludedInBuildAll,-),"
    "actnTopicVisibility(actnTopicVisible,actnTopicHiddenInToc,actnTopicHidden),"
    "[Description],[Help Id],{Help Context}";

// Each row gives a tab's caption, a group's caption and the group's items in the notation
// parseList reads. Groups appear within their tab in the order of the rows. Empty brackets, as in
// "actnFontColor()", still make a menu, which has no entries and reaches the caller through the
// controls' Menus.
const QList<TFxnRibbonGroupRow>& groupRows() {
    static const QList<TFxnRibbonGroupRow> rows = [] {
        // The row gets a pointer into this joined text, so the text is static to last as long as
        // the rows do.
        static const QByteArray toc =
            QByteArray(
                "actnTocAdd(actnTocAdd,actnTocAddBefore,actnTocAddAfter,actnTocAddChild),"
                "S:actnTocDelete,S:actnTocRename,actnTopicProperties(") +
            kTopicProperties +
            "),S:actnMoveUp,S:actnMoveLeft,S:actnMoveRight,S:actnMoveDown,C:actnTocExtendedView";
        return QList<TFxnRibbonGroupRow>{
            {"Home", "Project",
             "actnGenerate(actnGenerate,-Quick generate,actnGenerateChmDoc,actnGenerateHtmlDoc,"
             "actnGenerateWordDoc,actnGeneratePdfDoc,actnGenerateEpubDoc,actnGenerateMobiDoc,"
             "actnGenerateQtHelp,actnGenerateMarkdown,-Code generation),actnProjectOptions,"
             "actnAnalyze"},
            {"Home", "Table of contents", toc.constData()},
            {"Home", "Keywords",
             "actnKeywordAdd(actnKeywordAdd,actnKeywordAddChild),S:actnKeywordDelete,"
             "S:actnKeywordRename,actnKeywordAssociation,S:actnKeywordMoveLeft,"
             "S:actnKeywordMoveRight,actnKeywordAssociatedTopics"},
            {"Home", "Library",
             "actnLibraryAdd(actnLibraryAddFolder,actnLibraryAddImage,actnLibraryAddImageMap,"
             "actnLibraryAddMovie,actnLibraryAddDocument,actnLibraryAddHtmlCode,"
             "actnLibraryAddVariable,actnLibraryAddSnippet,actnLibraryAddBarcode,"
             "actnLibraryAddCounter),S:actnLibraryDelete,S:actnLibraryRename,S:actnLibraryEdit,"
             "actnLibraryInsert(actnLibraryInsert,actnLibraryInsertContentInTopic),"
             "actnLibraryImport"},
            {"Write", "Clipboard",
             "actnPaste(actnPaste,actnPasteAsText,-,actnPasteSpecial),S:actnCut,S:actnCopy,"
             "S:actnSelectAll"},
            {"Write", "Font",
             "[Font name],[Font size],S:rvActionFontGrowOnePoint,S:rvActionFontShrinkOnePoint,"
             "S:rvActionFontBold,S:rvActionFontItalic,S:rvActionFontUnderline,"
             "S:rvActionFontStrikeout,S:rvActionSubscript,S:rvActionSuperscript,"
             "S:actnFontHighlight(),S:actnFontColor(),^rvActionFontEx"},
            {"Write", "Paragraph",
             "S:rvActionParaBullets,S:rvActionParaNumbering,S:rvActionIndentDec,"
             "S:rvActionIndentInc,S:actnTextFlow(rvActionClearNone,rvActionClearLeft,"
             "rvActionClearRight,rvActionClearBoth),S:actnShowSpecialChars,S:rvActionAlignLeft,"
             "S:rvActionAlignCenter,S:rvActionAlignRight,S:rvActionAlignJustify,"
             "S:actnLineSpacing(rvActionLineSpacing100,rvActionLineSpacing150,"
             "rvActionLineSpacing200),S:rvActionParaBorder,S:actnParaBackColor(),"
             "^rvActionParagraph"},
            {"Write", "Styles",
             "#barGroupGalleryStyles,actnChangeStyles(rvActionStyleClearFormat,"
             "rvActionStyleInspector,actnUpdateStyles),^actnUpdateStyles"},
            {"Write", "Editing", "actnSearchFindAndReplace"},
            {"Insert", "Library Items",
             "actnInsertPicture(actnInsertPictureOther),actnInsertDocument(actnInsertDocumentOther,"
             "actnInsertDocumentInTopic),actnInsertSnippet(actnInsertSnippetOther),"
             "actnInsertImageMap(actnInsertImageMapOther),actnInsertMovie(actnInsertMovieOther),"
             "actnInsertBarcode(actnInsertBarcodeOther),actnInsertHtmlCode(actnInsertHtmlCodeOther)"
             ","
             "actnInsertVariable(actnInsertVariableOther),actnInsertCounter("
             "actnInsertCounterOther)"},
            {"Insert", "Items",
             "actnInsertTable(#barGalTable),rvActionInsertSymbol,rvActionInsertHLine,"
             "actnInsertRemovePageBreak,actnInsertCondition"},
            {"Insert", "Links", "rvActionInsertHyperlink,rvActionBookmarks"},
            {"Tools", "Text",
             "actnTextTransform(rvActionCharCase,actnConvertParagraphToLineBreaks),"
             "actnTextSyntaxHighlight(actnTextSyntaxHighlightCustomize)"},
            {"Tools", "Low level", "actnScriptEditor(),actnBackupProject,actnVacuumProject"},
            {"Tools", "Templates", "actnReportTemplateEditor"},
            {"Tools", "Extra", "actnLaunchWebServer(actnLaunchWebServer,-Recent places)"},
            {"Format", "Adjust",
             "actnPictureChange(actnInsertPictureOther),"
             "actnPictureResetProperties(actnPictureResetPropertiesToOriginal),"
             "actnPictureResetSize(actnPictureResetSizeToOriginal),"
             "actnPictureAlign(actnPictureAlignBaseLine,actnPictureMiddle,actnPictureAbsTop,"
             "actnPictureAbsBottom,actnPictureAbsMiddle,actnPictureLeft,actnPictureRight,"
             "{Padding},{Left/Right Margins},{Top/Bottom Margins})"},
            {"Format", "Properties",
             "[Alt text],{Width},S:actnPictureConstrainProportions,{Height}"},
            {"Format", "Picture Styles", "actnPictureBackColor()"},
            {"Layout", "Table",
             "actnTableSelectDummy(rvActionTableSelectCell,rvActionTableSelectCols,"
             "rvActionTableSelectRows,rvActionTableSelectTable),rvActionTableProperties"},
            {"Layout", "Rows && Columns",
             "actnTableDeleteDummy(rvActionTableDeleteCols,rvActionTableDeleteRows,"
             "rvActionTableDeleteTable),S:rvActionTableInsertRowsAbove,"
             "S:rvActionTableInsertRowsBelow,S:rvActionTableInsertColLeft,"
             "S:rvActionTableInsertColRight"},
            {"Layout", "Merge",
             "S:rvActionTableMergeCells,S:rvActionTableSplitCells,S:rvActionTableSplit"},
            {"Layout", "Alignment",
             "S:actnTableAlignTopLeft,S:actnTableAlignTopCenter,S:actnTableAlignTopRight,"
             "S:actnTableAlignCenterLeft,S:actnTableAlignCenter,S:actnTableAlignCenterRight,"
             "S:actnTableAlignBottomLeft,S:actnTableAlignBottomCenter,S:actnTableAlignBottomRight"},
            {"Layout", "Design",
             "actnTableCellBordersDummy(rvActionTableCellBottomBorder,rvActionTableCellTopBorder,"
             "rvActionTableCellLeftBorder,rvActionTableCellRightBorder,rvActionTableCellNoBorders,"
             "rvActionTableCellAllBorders)"},
            {"Layout", "Data", "S:rvActionTableSort,S:rvActionTableToText"},
        };
    }();
    return rows;
}

// The items of the menus and bars outside the tabs, found by name through FxnRibbonSurface. Size
// marks such as "S:" would change nothing here, as neither fillMenu nor FxnBuildToolBar reads an
// item's style.
const QList<TFxnRibbonSurfaceRow>& surfaceRows() {
    // Static for the same reason as the text in groupRows: the "menu.toc" row points into it.
    static const QByteArray toc =
        QByteArray(
            "actnTocAdd(actnTocAdd,actnTocAddBefore,actnTocAddAfter,actnTocAddChild),"
            "actnTocDelete,actnTocRename,"
            ">Move topic(actnMoveUp,actnMoveDown,actnMoveLeft,actnMoveRight),") +
        kTopicProperties + ",actnCut,actnCopy,actnPaste";
    static const QList<TFxnRibbonSurfaceRow> rows = {
        {"quickaccess", "actnSave,rvActionUndo,rvActionRedo"},
        {"backstage",
         "actnSave,actnSaveAs,actnNewProject,actnOpen,actnImport,actnClose,actnServerConnect,"
         "actnServerDisconnect"},
        {"backstage.after", "actnOptions,actnExit"},
        {"status.stats", "actnTopicStats"},
        {"status.spell", "actnSpellOptions,actnSpellLanguage(-,actnManageDictionaries)"},
        {"findresults", "actnSearchFindAndReplace,actnSearchLocate,actnSearchClearResults"},
        {"menu.toc", toc.constData()},
        {"menu.keywords",
         "actnKeywordAdd(actnKeywordAdd,actnKeywordAddChild),actnKeywordDelete,actnKeywordRename,"
         ">Move keyword(actnKeywordMoveLeft,actnKeywordMoveRight),actnKeywordAssociation,"
         "actnKeywordAssociatedTopics"},
        {"menu.library",
         "actnLibraryAdd(actnLibraryAddFolder,actnLibraryAddImage,actnLibraryAddImageMap,"
         "actnLibraryAddMovie,actnLibraryAddDocument,actnLibraryAddHtmlCode,"
         "actnLibraryAddVariable,actnLibraryAddSnippet,actnLibraryAddBarcode,"
         "actnLibraryAddCounter),actnLibraryDelete,-,actnLibraryRename,actnLibraryEdit,"
         "actnLibraryInsert(actnLibraryInsert,actnLibraryInsertContentInTopic),-"},
        {"editorpopup.main",
         "rvActionFontBold,rvActionFontItalic,rvActionFontUnderline,rvActionFontStrikeout,"
         "rvActionSubscript,rvActionSuperscript,-,rvActionAlignLeft,rvActionAlignCenter,"
         "rvActionAlignRight,rvActionAlignJustify,-,rvActionFontGrowOnePoint,"
         "rvActionFontShrinkOnePoint,rvActionFontEx,rvActionParagraph"},
        {"editorpopup.secondary",
         "rvActionParaBorder,rvActionParaBullets,rvActionParaNumbering,rvActionIndentDec,"
         "rvActionIndentInc,-,rvActionInsertHyperlink,rvActionInsertTable,"
         "rvActionInsertPictureStandard,actnFontColor,actnFontHighlight,-,rvActionInsertSymbol,"
         "rvActionInsertHLine,rvActionInsertPageBreak,actnSelectAll"},
    };
    return rows;
}

// One parsed item of the notation.
struct Item {
    // SubMenu is a menu with a caption but no command behind it, as in ">Move topic(...)"; an
    // Action may have a menu as well, which hasMenu tells.
    enum Kind { Action, Separator, TextBox, SpinBox, Gallery, SubMenu, Launcher } kind = Action;
    QString name;      // action name, caption or gallery name
    // The parser takes whatever letter stands before the colon; FxnBuildRibbon tests for 'S' and
    // 'C' and treats the rest as large.
    char style = 'L';  // L large, S small, C check
    // Kept apart from children because "x()" asks for a menu that starts empty.
    bool hasMenu = false;
    std::vector<Item> children;
};

// Parses "a(b,c),-x,[t]" from pos; stops at the closing bracket of its level.
std::vector<Item> parseList(const QString& s, int& pos) {
    std::vector<Item> items;
    // pos is shared by all levels of the recursion. In "a(b,c),-x" the outer level reads "a" and
    // steps past the bracket to 2, the inner call reads "b" and "c" and leaves pos at 6, and the
    // outer level goes on with the comma there and the separator at 7.
    while (pos < s.size()) {
        const QChar c = s[pos];
        // The level that ends also consumes its bracket, so its caller resumes right behind it.
        // Brackets must balance: a spare closing one at the top level ends the parse and the rest
        // of the text is not read.
        if (c == QLatin1Char(')')) {
            ++pos;
            break;
        }
        // Commas are merely skipped, so doubled or trailing ones make no empty items.
        if (c == QLatin1Char(',')) {
            ++pos;
            continue;
        }
        Item item;
        // Reads up to a stop character or the end of the text and leaves pos on the stop, so the
        // caller decides whether to consume it.
        auto readUntil = [&](const QString& stops) {
            QString text;
            while (pos < s.size() && !stops.contains(s[pos])) text += s[pos++];
            return text.trimmed();
        };
        if (c == QLatin1Char('-')) {
            ++pos;
            item.kind = Item::Separator;
            // Text after the dash becomes the caption of a menu section, as in "-Quick generate";
            // a bare dash has an empty name. Such a caption can hold neither a comma nor a closing
            // bracket.
            item.name = readUntil(QStringLiteral(",)"));
        } else if (c == QLatin1Char('[') || c == QLatin1Char('{')) {
            ++pos;
            item.kind = c == QLatin1Char('[') ? Item::TextBox : Item::SpinBox;
            // Only the box's own closing marks stop here, so a box caption may contain commas and
            // round brackets.
            item.name = readUntil(QStringLiteral("]}"));
            // Steps over the closing mark. If it is missing, pos ends one past the text, which the
            // "pos < s.size()" tests allow for.
            ++pos;
        } else if (c == QLatin1Char('#') || c == QLatin1Char('^')) {
            ++pos;
            item.kind = c == QLatin1Char('#') ? Item::Gallery : Item::Launcher;
            item.name = readUntil(QStringLiteral(",)"));
        } else {
            // The mark changes just the kind; the caption and the bracketed children are then read
            // as for an action.
            if (c == QLatin1Char('>')) {
                ++pos;
                item.kind = Item::SubMenu;
            }
            // A single character followed by a colon is a style: "S:actnTocDelete" gives style 'S'
            // and the name "actnTocDelete". A name must therefore not have a colon as its second
            // character.
            if (pos + 1 < s.size() && s[pos + 1] == QLatin1Char(':')) {
                item.style = s[pos].toLatin1();
                pos += 2;
            }
            // A closing bracket is left in place, because it belongs to the level this item is in.
            item.name = readUntil(QStringLiteral(",()"));
            if (pos < s.size() && s[pos] == QLatin1Char('(')) {
                ++pos;
                item.hasMenu = true;
                item.children = parseList(s, pos);
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<Item> parse(const QString& s) {
    int pos = 0;
    return parseList(s, pos);
}

// A name that is not in the action table counts as no drop-down, so FxnBuildRibbon gives it a
// split button.
bool isDropDown(const QString& aName) {
    for (const TFxnActionRow& row : TmodGeneral::ActionTable())
        if (aName == QLatin1String(row.Name)) return row.Kind == TFxnActionKind::DropDown;
    return false;
}

// The action is a child of the menu because QMenu::addAction does not take ownership of an action
// passed to it; the action in turn owns the widget, so both go with the menu.
QWidgetAction* widgetAction(QMenu& menu, QWidget* w) {
    auto* a = new QWidgetAction(&menu);
    a->setDefaultWidget(w);
    menu.addAction(a);
    return a;
}

// Declared ahead because fillMenu and subMenu call each other for nested menus.
void fillMenu(QMenu& menu, const std::vector<Item>& items, const QString& owner,
              ui::ActionRegistry& actions, TFxnRibbonControls& controls);

// With an action the menu takes its text, name and enabled state from it; without one it has just
// the item's caption.
QMenu* subMenu(QMenu* parent, const Item& item, QAction* action, ui::ActionRegistry& actions,
               TFxnRibbonControls& controls) {
    auto* menu = parent ? parent->addMenu(action ? action->text() : item.name)
                        : new QMenu(action ? action->text() : item.name);
    if (action) {
        // The entry shown in the parent is the menu's own action, not the command, so it is given
        // the command's object name to be found by.
        menu->menuAction()->setObjectName(action->objectName());
        menu->setEnabled(action->isEnabled());
        // Disabling a QMenu also disables its entry in the parent, so the submenu follows its
        // command. The menu is the connection's context, which ends the connection when the menu
        // is destroyed before the action.
        QObject::connect(action, &QAction::changed, menu,
                         [menu, action] { menu->setEnabled(action->isEnabled()); });
        // Menus that have just a caption are not listed, as there is no command name to list them
        // by.
        controls.Menus.insert(action->objectName(), menu);
    }
    fillMenu(*menu, item.children, action ? action->objectName() : item.name, actions, controls);
    return menu;
}

// owner is the name of the menu's command or of the menu itself. It begins the key of each box and
// gallery made here, and it keeps an action from opening a submenu inside its own menu. Items are
// appended; what the menu already holds stays.
void fillMenu(QMenu& menu, const std::vector<Item>& items, const QString& owner,
              ui::ActionRegistry& actions, TFxnRibbonControls& controls) {
    for (const Item& item : items) {
        switch (item.kind) {
            case Item::Separator:
                // With a caption the separator becomes a titled section.
                item.name.isEmpty() ? menu.addSeparator() : menu.addSection(item.name);
                break;
            case Item::TextBox: {
                auto* edit = new QLineEdit(&menu);
                edit->setPlaceholderText(item.name);
                edit->setAccessibleName(item.name);
                widgetAction(menu, edit);
                // The owner keeps equal captions apart: "[Custom text]" is stored as
                // "actnTopicHeaderOptions.Custom text" under that owner and as
                // "actnTopicFooterOptions.Custom text" under the other.
                controls.TextBoxes.insert(owner + QLatin1Char('.') + item.name, edit);
                break;
            }
            case Item::SpinBox: {
                // The box beside its caption, as in a group.
                auto* row = new QWidget(&menu);
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(6, 1, 2, 1);
                auto* caption = new QLabel(item.name, row);
                auto* spin = new QSpinBox(row);
                caption->setBuddy(spin);
                line->addWidget(caption, 1);
                line->addWidget(spin);
                // The same range that FxnBuildRibbon gives the spin boxes of a group, so a value
                // fits in either place.
                spin->setRange(-1, 2147483647);
                spin->setAccessibleName(item.name);
                widgetAction(menu, row);
                // The menu shows the whole row, but the key leads to the spin box, which is what
                // holds the value.
                controls.SpinBoxes.insert(owner + QLatin1Char('.') + item.name, spin);
                break;
            }
            case Item::Gallery: {
                auto* gallery = new ui::Gallery(8, &menu);
                gallery->setObjectName(item.name);
                // Named after its menu, else the command that owns the menu, else its own
                // command (the topic icon gallery of the tree menus).
                QString caption = menu.title();
                // The drop-downs made in FxnBuildRibbon have no title, so "#barGalTable" there
                // takes the text of actnInsertTable, its owner.
                if (caption.isEmpty())
                    if (QAction* ownerAction = actions.action(owner)) caption = ownerAction->text();
                if (caption.isEmpty() && item.name == QLatin1String("barGalTopicIcon"))
                    if (QAction* icon = actions.action(QStringLiteral("actnTocTopicIcon")))
                        caption = icon->text();
                // Menu and action texts may hold '&' to mark a shortcut key; the caption is set
                // without it.
                gallery->setCaption(caption.remove(QLatin1Char('&')));
                widgetAction(menu, gallery);
                controls.Galleries.insert(owner + QLatin1Char('.') + item.name, gallery);
                break;
            }
            case Item::SubMenu:
                // No action is passed, so the title comes from the item and the children get that
                // caption as their owner.
                subMenu(&menu, item, nullptr, actions, controls);
                break;
            case Item::Launcher:  // groups only
                break;
            case Item::Action: {
                QAction* a = actions.action(item.name);
                // An action the registry does not know is left out together with its whole
                // submenu, so the boxes in that submenu are not in the controls either.
                if (!a) break;
                // An action listed inside its own drop-down is a plain item there.
                if (item.hasMenu && item.name != owner)
                    subMenu(&menu, item, a, actions, controls);
                else
                    menu.addAction(a);
                break;
            }
        }
    }
}

// Goes depth first and keeps the first occurrence of a name. The caption of a ">" submenu is no
// action name and is skipped, but its children are still collected.
void collectNames(const std::vector<Item>& items, QStringList& out) {
    for (const Item& item : items) {
        if ((item.kind == Item::Action || item.kind == Item::Launcher) && !out.contains(item.name))
            out << item.name;
        collectNames(item.children, out);
    }
}

}  // namespace

const QList<TFxnRibbonTabRow>& FxnRibbonTabs() {
    return kTabs;
}
const QList<TFxnRibbonGroupRow>& FxnRibbonGroups() {
    return groupRows();
}
const QList<TFxnRibbonSurfaceRow>& FxnRibbonSurfaces() {
    return surfaceRows();
}

// An unknown surface gives a null string, which parses to no items, so a builder that gets it adds
// nothing.
QString FxnRibbonSurface(const QString& aSurface) {
    for (const TFxnRibbonSurfaceRow& row : surfaceRows())
        if (aSurface == QLatin1String(row.Surface)) return QString::fromUtf8(row.Items);
    return QString();
}

// Reads the layout data alone, without a registry, so it also lists names for which no action
// exists. Actions inside menus are included, and a name used in several places appears once.
QStringList FxnRibbonLayoutActionNames() {
    QStringList names;
    for (const TFxnRibbonGroupRow& row : groupRows())
        collectNames(parse(QString::fromUtf8(row.Items)), names);
    for (const TFxnRibbonSurfaceRow& row : surfaceRows())
        collectNames(parse(QString::fromUtf8(row.Items)), names);
    return names;
}

// Looks at the top level alone: the contents of menus, ">" submenus and launchers are left out,
// and repeated names stay repeated, unlike in FxnRibbonLayoutActionNames.
QStringList FxnRibbonItemActions(const QString& anItems) {
    QStringList names;
    for (const Item& item : parse(anItems))
        if (item.kind == Item::Action) names << item.name;
    return names;
}

// Climbs from the widget through its parents until one of them is a registered box. A null widget
// gives false.
bool FxnRibbonBoxOf(const TFxnRibbonControls& aControls, const QWidget* aWidget) {
    // A spin box's own line edit has the focus inside it.
    for (const QWidget* w = aWidget; w; w = w->parentWidget()) {
        for (const QLineEdit* box : aControls.TextBoxes)
            if (box == w) return true;
        for (const QSpinBox* box : aControls.SpinBoxes)
            if (box == w) return true;
        // The window itself is still compared, then the climb ends, since the parent of a popup or
        // dialog is in another window. A menu is a window too, but a box inside it is met before
        // the menu.
        if (w->isWindow()) break;
    }
    return false;
}

// Fills aControls while it builds. A box or gallery directly in a group is stored under its bare
// name, such as "Width", while one inside a menu has the owner's name and a dot before it.
void FxnBuildRibbon(ui::Ribbon& aRibbon, ui::ActionRegistry& anActions,
                    TFxnRibbonControls& aControls) {
    // The contexts are added first because the tabs below need their numbers.
    const int picture =
        aRibbon.addContext(QStringLiteral("Picture Tools"), QColor(0xC0, 0x80, 0x00));
    const int table = aRibbon.addContext(QStringLiteral("Table Tools"), QColor(0x20, 0x80, 0x40));
    for (const TFxnRibbonTabRow& tabRow : kTabs) {
        const int context = tabRow.Context == 0 ? picture : tabRow.Context == 1 ? table : -1;
        ui::RibbonTab* tab = aRibbon.addTab(QString::fromUtf8(tabRow.Caption),
                                            QString::fromUtf8(tabRow.KeyTip), context);
        for (const TFxnRibbonGroupRow& groupRow : groupRows()) {
            // The group's tab is matched byte for byte with the caption, so a row that names no
            // existing tab is left out without a message.
            if (qstrcmp(groupRow.Tab, tabRow.Caption) != 0) continue;
            ui::RibbonGroup* group = tab->addGroup(QString::fromUtf8(groupRow.Group));
            for (const Item& item : parse(QString::fromUtf8(groupRow.Items))) {
                switch (item.kind) {
                    case Item::TextBox:
                        aControls.TextBoxes.insert(item.name, group->addTextBox(item.name));
                        break;
                    case Item::SpinBox:
                        aControls.SpinBoxes.insert(item.name,
                                                   group->addSpinBox(item.name, -1, 2147483647));
                        break;
                    case Item::Gallery:
                        aControls.Galleries.insert(item.name, group->addGallery(6));
                        break;
                    case Item::Separator:
                        // In a group a dash starts a new column, and text after it is not used.
                        group->addColumnBreak();
                        break;
                    case Item::Launcher:
                        // A launcher belongs to the group as a whole and takes no place among the
                        // buttons.
                        if (QAction* a = anActions.action(item.name)) group->setLauncher(a);
                        break;
                    // For a ">" item the caption is looked up as an action name, and nothing is
                    // added when there is no such action; captioned submenus work inside menus,
                    // through fillMenu.
                    case Item::SubMenu:
                    case Item::Action: {
                        QAction* a = anActions.action(item.name);
                        if (!a) break;
                        // Large is the default, since an item without a mark has style 'L'.
                        const bool large = item.style != 'S';
                        // Tested before the menu, so brackets on a "C:" item have no effect.
                        if (item.style == 'C') {
                            group->addCheckButton(a, false);
                        } else if (item.hasMenu) {
                            // The group is the menu's parent and deletes it.
                            auto* menu = new QMenu(group);
                            menu->setObjectName(QStringLiteral("mnu") + item.name);
                            // The command's name becomes the owner, so "{Padding}" in the menu of
                            // actnPictureAlign is stored as "actnPictureAlign.Padding".
                            fillMenu(*menu, item.children, item.name, anActions, aControls);
                            // The key is the bare command name; the "mnu" prefix is in the object
                            // name alone.
                            aControls.Menus.insert(item.name, menu);
                            // A drop-down action only opens its menu; a command also runs.
                            if (isDropDown(item.name))
                                group->addDropDownButton(a, menu, large);
                            else
                                group->addSplitButton(a, menu, large);
                        } else {
                            large ? group->addLargeButton(a) : group->addSmallButton(a);
                        }
                        break;
                    }
                }
            }
        }
    }
}

// The menu's object name becomes the owner in the keys of its boxes, so it has to be set before
// the call. With the name "menu.toc", "[Description]" is stored as "menu.toc.Description". A menu
// that is built again must be cleared first, as the items are appended.
void FxnBuildMenu(QMenu& aMenu, const QString& anItems, ui::ActionRegistry& anActions,
                  TFxnRibbonControls& aControls) {
    fillMenu(aMenu, parse(anItems), aMenu.objectName(), anActions, aControls);
}

// Takes actions and separators from the top level and skips boxes, galleries, captioned submenus
// and launchers there; inside an action's menu fillMenu handles them. aControls may be null when
// the caller does not need the menus and boxes.
void FxnBuildToolBar(QToolBar& aBar, const QString& anItems, ui::ActionRegistry& anActions,
                     TFxnRibbonControls* aControls) {
    for (const Item& item : parse(anItems)) {
        if (item.kind == Item::Separator) {
            aBar.addSeparator();
            continue;
        }
        if (item.kind != Item::Action) continue;
        QAction* a = anActions.action(item.name);
        if (!a) continue;
        aBar.addAction(a);
        if (item.hasMenu) {
            // Stands in for the controls when the caller passed none, because fillMenu needs a
            // place to store them. Dropping it loses just the pointers; the widgets belong to the
            // menu.
            TFxnRibbonControls unused;
            auto* menu = new QMenu(&aBar);
            menu->setObjectName(QStringLiteral("mnu") + item.name);
            fillMenu(*menu, item.children, item.name, anActions, aControls ? *aControls : unused);
            if (aControls) aControls->Menus.insert(item.name, menu);
            // The bar makes the button when the action is added, so this has to come after
            // addAction. An action that brings its own widget may have no tool button, and then
            // the menu is not attached.
            if (auto* button = qobject_cast<QToolButton*>(aBar.widgetForAction(a))) {
                button->setMenu(menu);
                // A click on the button runs the command and its arrow opens the menu. Unlike the
                // ribbon, the bar does this for drop-down actions as well.
                button->setPopupMode(QToolButton::MenuButtonPopup);
            }
        }
    }
}

}  // namespace fxn
