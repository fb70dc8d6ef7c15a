// The rules of the template dialogs.
#include "templates/u_Cli_TemplateDialogsLogic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Logging.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "richtext/RVData.h"
#include "richtext/RVItem.h"
#include "richtext/RVStyle.h"
#include "templates/u_Cli_TemplateEditorLogic.h"
#include "templates/u_Cli_Templates.h"

namespace fxn {

// Holds the decisions behind five template dialogs, so that the widgets only show fields and
// messages. In the validating dialogs an Error() call comes first and returns the refusing message
// or an empty string; Apply() or Results() then writes the values without checking them again. The
// text layout part turns a report level into fresh styles and text in a preview document, through
// one shared paragraph builder. The HTML tag part converts between an extension list and its
// one-line label. The outside file part is the only one with state: Prepare() makes the copy, and
// Finish() or the destructor removes it.
const QStringList& TFxnTemplateVariableLogic::Kinds() {
    static const QStringList kinds = {"bool",       "color", "enum",  "int",
                                      "libpicture", "memo",  "string"};
    return kinds;
}

// Options joins the enum values with "|", so "red" and "blue" become "red|blue"; Apply() splits at
// the same character, and the two must stay in step.
TFxnTemplateVariableFields TFxnTemplateVariableLogic::FieldsOf(
    const TFxnHtmlBasedTemplateVariable& v) {
    TFxnTemplateVariableFields f;
    f.Id = v.Id;
    f.Name = v.Name;
    f.Description = v.Description;
    f.Kind = v.GetKindAsString();
    f.DefaultValue = v.DefaultValue;
    f.Options = v.EnumValues.join(QLatin1Char('|'));
    f.NameDE = v.NameDE;
    f.DescriptionDE = v.DescriptionDE;
    f.NameFR = v.NameFR;
    f.DescriptionFR = v.DescriptionFR;
    f.NameES = v.NameES;
    f.DescriptionES = v.DescriptionES;
    return f;
}

// Reports only the first problem found, in the order empty id, used id, empty name. The id is
// compared trimmed because Apply() stores it trimmed.
QString TFxnTemplateVariableLogic::Error(const TFxnHtmlBasedTemplateVariableList& aList,
                                         const TFxnTemplateVariableFields& aFields, bool isNew) {
    const QString valid = FxnTr("Please enter a valid ID for this variable.");
    const QString id = aFields.Id.trimmed();
    if (id.isEmpty()) return FxnTr("Variable's ID field is empty.") + QLatin1Char(' ') + valid;
    // An existing variable keeps its id and is itself in the list, so checking it too would refuse
    // each edit as a duplicate of itself.
    if (isNew)
        for (const TFxnHtmlBasedTemplateVariable& v : aList.Items)
            if (v.Id.compare(id, Qt::CaseInsensitive) == 0)
                return FxnTr("Variable's ID field is already used by another variable.") +
                       QLatin1Char(' ') + valid;
    if (aFields.Name.trimmed().isEmpty())
        return FxnTr(
            "Variable's Name field is empty. Please enter a valid Name for this variable.");
    return QString();
}

void TFxnTemplateVariableLogic::Apply(const TFxnTemplateVariableFields& f, bool isNew,
                                      TFxnHtmlBasedTemplateVariable& v) {
    if (isNew) v.Id = f.Id.trimmed();
    v.Name = f.Name;
    v.Description = f.Description;
    v.SetKindFromString(f.Kind);
    v.DefaultValue = f.DefaultValue;
    // Splitting an empty text would give a list with one empty string, hence the separate case.
    // For the other kinds v.EnumValues is left as it was.
    if (f.Kind == QLatin1String("enum"))
        v.EnumValues = f.Options.isEmpty() ? QStringList() : f.Options.split(QLatin1Char('|'));
    v.NameDE = f.NameDE;
    v.DescriptionDE = f.DescriptionDE;
    v.NameFR = f.NameFR;
    v.DescriptionFR = f.DescriptionFR;
    v.NameES = f.NameES;
    v.DescriptionES = f.DescriptionES;
}

// ---- Duplicate ----

bool TFxnTemplateDuplicateLogic::OffersKind(const TFxnTemplateInfo& aTemplate) {
    return aTemplate.kind == QLatin1String("word") || aTemplate.kind == QLatin1String("pdf");
}

QString TFxnTemplateDuplicateLogic::PreselectedKind(const TFxnTemplateInfo& aTemplate) {
    return aTemplate.kind == QLatin1String("word") ? QStringLiteral("word") : QStringLiteral("pdf");
}

QString TFxnTemplateDuplicateLogic::Error(const TFxnTemplateInfo& aTemplate, const QString& aName,
                                          const QString& aChosenKind) {
    // The check leaves spaces out: a name of blanks and punctuation is empty.
    QString filtered = TFxnTemplateEditorLogic::FilterName(aName);
    filtered.remove(QLatin1Char(' '));
    if (filtered.isEmpty()) return FxnTr(kNameEmpty);
    if (OffersKind(aTemplate) && aChosenKind != QLatin1String("pdf") &&
        aChosenKind != QLatin1String("word"))
        return FxnTr(kKindEmpty);
    return QString();
}

// Expects input that Error() has accepted: an empty aChosenKind would be passed on as the new kind
// when the choice is offered. For the other templates aChosenKind is ignored and the kind stays
// the template's own.
void TFxnTemplateDuplicateLogic::Results(const TFxnTemplateInfo& aTemplate, const QString& aName,
                                         const QString& aChosenKind, QString& aNewName,
                                         QString& aNewKind) {
    aNewName = TFxnTemplateEditorLogic::FilterName(aName);
    aNewKind = OffersKind(aTemplate) ? aChosenKind : aTemplate.kind;
}

// ---- Text layout ----

const QStringList& TFxnTextLayoutLogic::SizeChoices() {
    static const QStringList sizes = {"8",  "9",  "10", "11", "12", "14", "16", "18",
                                      "20", "22", "24", "26", "28", "36", "48", "72"};
    return sizes;
}

// The first entry is the empty format, for which NumberingPrefix() returns nothing, not even the
// separating space.
const QStringList& TFxnTextLayoutLogic::NumberingChoices() {
    static const QStringList formats = {"",  "n",       "r",       "R",        "a",
                                        "A", "n.n.n.n", "R.r n.a", "A) n.n-n/"};
    return formats;
}

// Blanks around the number are accepted, but the whole remaining text must be a number: " 12 "
// gives 12, while "12pt" gives 0.
int TFxnTextLayoutLogic::IntegerOf(const QString& aText) {
    bool ok = false;
    const int v = aText.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// The fallback applies to unreadable text only; a number that can be read is returned as it is,
// without a range check.
int TFxnTextLayoutLogic::SizeOf(const QString& aText) {
    bool ok = false;
    const int v = aText.trimmed().toInt(&ok);
    return ok ? v : 10;
}

QString TFxnTextLayoutLogic::NumberingPrefix(const TFxnReportTemplateFontInfo& aLevel) {
    if (aLevel.NumberingFormat.isEmpty()) return QString();
    TFxnCliServiceUtils utils;
    // The sample numbers 1 to 4 are fixed, so a preview shows the shape of the format and not the
    // position of the level.
    return utils.FormatListNumbers(aLevel.NumberingFormat, {1, 2, 3, 4}) + QLatin1Char(' ');
}

bool TFxnTextLayoutLogic::ShowsPageNumber(const TFxnReportTemplateFontInfo& aLevel,
                                          TTextLayoutMode aMode) {
    return aMode == TTextLayoutMode::tlmToc && aLevel.ShowPageNumber;
}

// With a text width of 400 and a right indent of 20 the tab stands at 379.
int TFxnTextLayoutLogic::TabPosition(const TFxnReportTemplateFontInfo& aLevel, int aTextWidth) {
    return aTextWidth - 1 - aLevel.IndentRight;
}

void TFxnTextLayoutLogic::AppendLevel(TRVStyle& aStyle, TRVDocument& aDocument,
                                      TFxnReportTemplateFontInfo& aLevel, TTextLayoutMode aMode,
                                      const QString& aText, int aTextWidth, bool aJump) {
    aStyle.TextStyles.emplace_back();
    aStyle.ParaStyles.emplace_back();
    // The styles were just added at the end, so the last indexes are theirs. Adding new ones for
    // each call keeps one level's look from changing paragraphs appended earlier.
    const int textNo = int(aStyle.TextStyles.size()) - 1;
    const int paraNo = int(aStyle.ParaStyles.size()) - 1;
    aLevel.ApplyToTextAndParaStyle(aStyle, textNo, paraNo, aJump, 0);
    const bool pageNumber = ShowsPageNumber(aLevel, aMode);
    if (pageNumber) {
        TRVTabInfo tab;
        tab.Align = rvtaRight;
        tab.Position = TabPosition(aLevel, aTextWidth);
        tab.Leader = aLevel.LeaderChar;
        aStyle.ParaStyles[paraNo].Tabs = {tab};
    }
    // Passing paraNo starts the paragraph; the -1 given for the tab and the "123" below keeps them
    // on that same paragraph.
    aDocument.AddText(NumberingPrefix(aLevel) + aText, textNo, paraNo);
    if (pageNumber) {
        // The item repeats the leader and alignment already set in the paragraph's tab stop, so a
        // change to one belongs in both. The document takes over the item.
        auto tab = std::make_unique<TRVTabItemInfo>(&aDocument);
        tab->TextStyleNo = textNo;
        tab->Leader = aLevel.LeaderChar;
        tab->Align = rvtaRight;
        aDocument.AddItem(std::move(tab), -1);
        aDocument.AddText(QStringLiteral("123"), textNo, -1);
    }
}

void TFxnTextLayoutLogic::BuildPreview(TRVStyle& aStyle, TRVDocument& aDocument,
                                       TFxnReportTemplateFontInfo& aLevel, TTextLayoutMode aMode,
                                       int aTextWidth) {
    // The document is emptied before the styles because its items refer to them by index. Starting
    // from empty lists also gives the single paragraph text and paragraph style 0.
    aDocument.Clear();
    aStyle.TextStyles.clear();
    aStyle.ParaStyles.clear();
    AppendLevel(aStyle, aDocument, aLevel, aMode, FxnTr(kPreviewText), aTextWidth, false);
}

void TFxnTextLayoutLogic::BuildLevelsPreview(TRVStyle& aStyle, TRVDocument& aDocument,
                                             TFxnReportTemplateFontInfoList& aLevels,
                                             TTextLayoutMode aMode, int aTextWidth) {
    aDocument.Clear();
    aStyle.TextStyles.clear();
    aStyle.ParaStyles.clear();
    const QString format =
        aMode == TTextLayoutMode::tlmTitle ? FxnTr("Title level %d") : FxnTr("Level %d");
    // Each pass adds one text style and one paragraph style after the lists were cleared, so the
    // level at index i uses style i in both.
    for (size_t i = 0; i < aLevels.Items.size(); ++i) {
        const int before = aDocument.ItemCount();
        AppendLevel(aStyle, aDocument, aLevels.Items[i], aMode, FxnFormat(format, {int(i + 1)}),
                    aTextWidth, true);
        // A level can add several items: its text and, with a page number, the tab and "123".
        // Tagging from the old count onwards covers them all, so that a click on any part can be
        // traced to the level. Index 0 gets the tag "1".
        for (int item = before; item < aDocument.ItemCount(); ++item)
            aDocument.GetItem(item)->Tag = QString::number(i + 1);
    }
}

// ---- HTML tag ----

QString TFxnTemplateHtmlTagLogic::AllText() {
    // The text is translated, so the comparisons in this class must go through this method and not
    // use a literal.
    return FxnFormat(QStringLiteral("<%s>"), {FxnTr("all")});
}

QString TFxnTemplateHtmlTagLogic::ExtensionsLabel(const TFxnCliServiceTemplateHtmlTag& aTag) {
    return aTag.Extensions.isEmpty() ? AllText() : aTag.Extensions.join(QLatin1Char(','));
}

// An empty label means the same as the "all" text. Otherwise ".htm,.CSS" gives ".htm" and ".css";
// LabelOf() turns such a list back into a label.
QStringList TFxnTemplateHtmlTagLogic::EditorList(const QString& aLabel) {
    if (aLabel.compare(AllText(), Qt::CaseInsensitive) == 0 || aLabel.isEmpty()) return {};
    return aLabel.toLower().split(QLatin1Char(','));
}

QString TFxnTemplateHtmlTagLogic::LabelOf(const QStringList& aList) {
    return aList.isEmpty() ? AllText() : aList.join(QLatin1Char(',')).toLower();
}

void TFxnTemplateHtmlTagLogic::Apply(const QString& aLabel, const QString& aContent,
                                     TFxnCliServiceTemplateHtmlTag& aTag) {
    // The empty label is tested too, since splitting it would store one empty extension instead of
    // none.
    if (aLabel == AllText() || aLabel.isEmpty())
        aTag.Extensions.clear();
    else
        aTag.Extensions = aLabel.split(QLatin1Char(','));
    aTag.Content = aContent;
}

// ---- Outside file ----

TFxnEditExternalFileLogic::~TFxnEditExternalFileLogic() {
    // The path is still set only if Finish() was not called after a successful Prepare(), for
    // example when the dialog is simply closed.
    if (!FCopyPath.isEmpty()) QFile::remove(FCopyPath);
}

bool TFxnEditExternalFileLogic::Prepare(const QString& aFilePath, QString& anError) {
    const QFileInfo source(aFilePath);
    if (!source.isFile()) {
        anError = FxnTr(kNoCopy);
        return false;
    }
    // The absolute path is kept so that Finish() writes to the same file even if the current
    // folder changes while the copy is being edited.
    FFilePath = source.absoluteFilePath();
    const QString suffix = source.suffix();
    QDir().mkpath(FTempFolder);
    // The random name keeps copies of files with equal names apart. The extension is kept because
    // the system commonly picks the application by it.
    FCopyPath = QDir(FTempFolder)
                    .filePath(QUuid::createUuid().toString(QUuid::Id128).toUpper() +
                              (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
    QFile::remove(FCopyPath);
    QFile in(FFilePath);
    QFile out(FCopyPath);
    // Owner only, never executable: an outside application opens it as a document.
    bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
              out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Copies in pieces of 65536 bytes, so a large file is not held in memory; a short write ends
    // the loop as a failure.
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        ok = out.write(chunk) == chunk.size();
    }
    // Written data may still be in the buffer, so an error such as a full disk can first show up
    // in this flush.
    ok = ok && out.flush();
    out.close();
    // A partial copy is deleted and its path cleared, which leaves nothing for Finish() to copy
    // back over the source.
    if (!ok) {
        QFile::remove(FCopyPath);
        FCopyPath.clear();
        anError = FxnTr(kNoCopy);
        return false;
    }
    return true;
}

void TFxnEditExternalFileLogic::Finish(bool aKeep) {
    // The member is cleared before anything can fail, so a second Finish() finds no copy and
    // returns, and the destructor does not delete again.
    const QString copy = FCopyPath;
    FCopyPath.clear();
    // Its destructor deletes the copy on return and on a throw alike. Being declared before the
    // QFile objects, it is destroyed after them, when the copy is closed; Windows refuses to
    // delete an open file.
    struct Remove {
        QString path;
        ~Remove() {
            if (!path.isEmpty()) QFile::remove(path);
        }
    } remove{copy};
    if (!aKeep || copy.isEmpty()) return;
    QFile in(copy);
    if (!in.open(QIODevice::ReadOnly))
        throw EFxnTemplates(QStringLiteral("Cannot read \"%1\"").arg(copy));
    // The copy is read in full before the target is opened, because Truncate empties the target at
    // once.
    const QByteArray data = in.readAll();
    QFile out(FFilePath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(data) != data.size() ||
        !out.flush())
        throw EFxnTemplates(QStringLiteral("Cannot write \"%1\"").arg(FFilePath));
}

bool FxnIsValidFileName(const QString& aName) {
    if (aName.isEmpty() || aName == QLatin1String(".") || aName == QLatin1String(".."))
        return false;
    if (aName.contains(QLatin1Char('/')) || aName.contains(QChar(0))) return false;
    // The limit counts bytes, not characters: 128 times "é" is 256 bytes in UTF-8 and is refused.
    return aName.toUtf8().size() <= 255;
}

}  // namespace fxn
