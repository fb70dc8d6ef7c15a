// The rules of the template dialogs without their widgets: the variable dialog's check on "Save"
// and the write-back of its fields; the duplicate dialog's name and kind; the text layout
// dialog's fields and the level previews; the HTML tag dialog's extensions; the temporary copy
// an outside application edits.
#pragma once

#include <QString>
#include <QStringList>

#include "core/Fxn.Cli.Services.h"
#include "core/Fxn.Cli.Types.h"
#include "templates/u_Cli_Templates_HtmlBased.h"
#include "templates/u_Cli_Templates_Report.h"

namespace fxn {

// What the variable dialog's fields hold.
struct TFxnTemplateVariableFields {
    QString Id, Name, Description, Kind, DefaultValue, Options;
    QString NameDE, DescriptionDE, NameFR, DescriptionFR, NameES, DescriptionES;
};

class TFxnTemplateVariableLogic {
public:
    // The kinds of the "Kind :" list, in order.
    static const QStringList& Kinds();
    static TFxnTemplateVariableFields FieldsOf(const TFxnHtmlBasedTemplateVariable& aVariable);
    // The message that refuses "Save", empty when the fields may be saved. A new variable's id
    // may not be another variable's (compared without regard to case).
    static QString Error(const TFxnHtmlBasedTemplateVariableList& aList,
                         const TFxnTemplateVariableFields& aFields, bool isNew);
    // Writes the fields back: the id only for a new variable, the options only for an enum.
    static void Apply(const TFxnTemplateVariableFields& aFields, bool isNew,
                      TFxnHtmlBasedTemplateVariable& aVariable);
};

class TRVDocument;
class TRVStyle;

// "Duplicate template": a new name and, for the report kinds, a new kind.
class TFxnTemplateDuplicateLogic {
public:
    static constexpr const char* kNameEmpty =
        "The new template name is empty. Please specify a new template name.";
    static constexpr const char* kKindEmpty =
        "The new template kind is empty. Please specify a new template kind.";
    // Whether the kind choice ("PDF", "Word") is offered: for word and pdf templates only.
    static bool OffersKind(const TFxnTemplateInfo& aTemplate);
    // The kind preselected: "word" for a word template, "pdf" otherwise.
    static QString PreselectedKind(const TFxnTemplateInfo& aTemplate);
    // The message refusing "Duplicate", empty when the dialog may close. aChosenKind is "pdf",
    // "word" or empty (no option chosen); it is looked at only when the choice is offered.
    static QString Error(const TFxnTemplateInfo& aTemplate, const QString& aName,
                         const QString& aChosenKind);
    // The results after "Duplicate": the filtered name and the new kind.
    static void Results(const TFxnTemplateInfo& aTemplate, const QString& aName,
                        const QString& aChosenKind, QString& aNewName, QString& aNewKind);
};

enum class TTextLayoutMode { tlmToc, tlmTitle };

// "Text layout" of one report level, and the level previews of the template editor.
class TFxnTextLayoutLogic {
public:
    static constexpr const char* kPreviewText = "Topic title preview";
    static const QStringList& SizeChoices();
    static const QStringList& NumberingChoices();
    // An integer field's text: 0 when unreadable.
    static int IntegerOf(const QString& aText);
    // The font size's text: 10 when unreadable.
    static int SizeOf(const QString& aText);
    // "n.n " style prefix: the numbering format applied to 1, 2, 3, 4 and a space; empty without
    // a format.
    static QString NumberingPrefix(const TFxnReportTemplateFontInfo& aLevel);
    // Whether the level shows a right tab and "123" in a preview of that mode.
    static bool ShowsPageNumber(const TFxnReportTemplateFontInfo& aLevel, TTextLayoutMode aMode);
    // The right tab's place: the text width minus 1 minus the right indent.
    static int TabPosition(const TFxnReportTemplateFontInfo& aLevel, int aTextWidth);
    // Appends one paragraph styled from the level (a new text and paragraph style of aStyle):
    // the numbering prefix, aText, and in contents mode with the page number a right tab with
    // the level's leader and "123". aJump makes the text a link (the level previews).
    static void AppendLevel(TRVStyle& aStyle, TRVDocument& aDocument,
                            TFxnReportTemplateFontInfo& aLevel, TTextLayoutMode aMode,
                            const QString& aText, int aTextWidth, bool aJump);
    // The preview of the dialog: one paragraph of "Topic title preview".
    static void BuildPreview(TRVStyle& aStyle, TRVDocument& aDocument,
                             TFxnReportTemplateFontInfo& aLevel, TTextLayoutMode aMode,
                             int aTextWidth);
    // The nine levels of the template editor: "Title level %d" or "Level %d", each a link whose
    // tag is the level number.
    static void BuildLevelsPreview(TRVStyle& aStyle, TRVDocument& aDocument,
                                   TFxnReportTemplateFontInfoList& aLevels, TTextLayoutMode aMode,
                                   int aTextWidth);
};

// "HTML Tag": the extensions label and what is written back.
class TFxnTemplateHtmlTagLogic {
public:
    // "<all>" (the resource text "all" in angle brackets).
    static QString AllText();
    // The label: the extensions joined with ",", or the "all" text without extensions.
    static QString ExtensionsLabel(const TFxnCliServiceTemplateHtmlTag& aTag);
    // The list the list editor starts from: none for the "all" text (without regard to case),
    // else the label lower-cased and split at ",".
    static QStringList EditorList(const QString& aLabel);
    // The label after the list editor: the "all" text for an empty list, else the list joined
    // with "," and lower-cased.
    static QString LabelOf(const QStringList& aList);
    // After "Save": the extensions from the label (none for the "all" text, compared with
    // regard to case), the content from the memo.
    static void Apply(const QString& aLabel, const QString& aContent,
                      TFxnCliServiceTemplateHtmlTag& aTag);
};

// "Edit file...": the temporary copy an outside application edits.
class TFxnEditExternalFileLogic {
public:
    static constexpr const char* kNoCopy = "Couldn't create temporary file for external editor.";
    // aTempFolder: the session's temporary folder.
    explicit TFxnEditExternalFileLogic(QString aTempFolder) : FTempFolder(std::move(aTempFolder)) {}
    ~TFxnEditExternalFileLogic();
    // Copies the file to a new name (32 hexadecimal digits and the file's extension) readable
    // and writable by the owner only; false with kNoCopy in anError when the file is missing or
    // cannot be copied.
    bool Prepare(const QString& aFilePath, QString& anError);
    const QString& FilePath() const { return FFilePath; }
    const QString& CopyPath() const { return FCopyPath; }
    // "Finish Editing" (aKeep) copies the copy back over the file (raises EFxnTemplates when
    // that fails); any way out deletes the copy, a failure of that ignored.
    void Finish(bool aKeep);

private:
    QString FTempFolder, FFilePath, FCopyPath;
};

// A name an asset or a script file may have: not empty, not "." or "..", no "/" or NUL, at most
// 255 bytes in UTF-8.
bool FxnIsValidFileName(const QString& aName);

}  // namespace fxn
