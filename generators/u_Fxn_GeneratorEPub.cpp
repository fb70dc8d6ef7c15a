/*
 * Fits the exported HTML to the pages of e-books and builds the book from the files a generation
 * leaves behind. Pieces of HTML pass through AddHtmlPiece on their way into the base's store,
 * where anchors and presentational attributes are rewritten. After the scripts, DoAfterCompile
 * writes the cover, lets the base finish, calls PackageFiles and then has the temporary files
 * deleted. The list of generated files links these steps: the EPUB package is filled from it, so a
 * file must be listed before packing starts. The Mobipocket variant adds a compression setting and
 * runs an external program on "content.opf" instead of zipping.
 */
#include "generators/u_Fxn_GeneratorEPub.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Graphics.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/base/u_Fxn_RunProgram.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "editor/u_Fxn_RVUtils.h"
#include "platform/container/Container.h"
#include "platform/html/HtmlTokenizer.h"
#include "platform/zip/ZipWriter.h"

namespace fxn {

namespace {

// Gives null when the container isn't built or has no such service, so callers need a fallback.
// The pointer is borrowed: the container keeps the object.
template <class Interface>
Interface* resolved() {
    container::Container& c = container::ServiceLocator::global();
    return c.isBuilt() && c.isRegistered<Interface>() ? &c.resolve<Interface>() : nullptr;
}

// The graphics service of the program, or one of its own outside the program.
std::shared_ptr<IFxnCliServiceGraphics> graphicsService() {
    // The empty deleter keeps the shared pointer from destroying a service that belongs to the
    // container.
    if (IFxnCliServiceGraphics* g = resolved<IFxnCliServiceGraphics>())
        return std::shared_ptr<IFxnCliServiceGraphics>(g, [](IFxnCliServiceGraphics*) {});
    return std::make_shared<TFxnCliServiceGraphics>();
}

// The values of "MobiCompressionLvl" in the order of its list, with their texts in the shipped
// languages (German, French, Spanish).
struct CompressionChoice {
    const char* english;
    QStringList shipped;
};
// The index isn't checked: it must be one of the three constants below, which follow the order of
// this array.
const CompressionChoice& compressionChoice(int anIndex) {
    static const CompressionChoice choices[] = {
        {"No compression",
         {QStringLiteral("Keine Komprimierung"), QStringLiteral("Aucune compression"),
          QStringLiteral("Sin compresi\u00f3n")}},
        {"Standard compression",
         {QStringLiteral("Standardkomprimierung"), QStringLiteral("Compression standard"),
          QStringLiteral("Compresi\u00f3n est\u00e1ndar")}},
        {"Kindle huffdic compression",
         {QStringLiteral("Kindle-Huffdic-Komprimierung"),
          QStringLiteral("Compression Kindle huffdic"),
          QStringLiteral("Compresi\u00f3n Kindle huffdic")}},
    };
    return choices[anIndex];
}
constexpr int kNoCompression = 0, kStandardCompression = 1, kHuffdicCompression = 2;
bool isChoice(const QString& aValue, int aChoice) {
    // The setting holds the text shown to the user, not an index, so the value is compared with
    // the English text and its shipped translations.
    const CompressionChoice& c = compressionChoice(aChoice);
    return TFxnGeneratorBaseScript::IsDisplayedChoice(aValue, c.english, c.shipped);
}

// Sets a default of the settings list, when the setting is there.
void setDefault(TFxnTemplateVariableInfoArray& aVariableList, const char* anId,
                const char* aDefault) {
    // An id that isn't in the list changes nothing, so the list has to be filled before this is
    // called.
    for (TFxnTemplateVariableInfo& v : aVariableList)
        if (v.id == QLatin1String(anId)) v.default_ = QString::fromLatin1(aDefault);
}

// A length of a presentational attribute as CSS: bare numbers are pixels.
QString cssLength(const QString& aValue) {
    // "12" becomes "12px", while "50%" or "3em" is no whole number and passes unchanged.
    bool isNumber = false;
    aValue.toInt(&isNumber);
    return isNumber ? aValue + QStringLiteral("px") : aValue;
}

// The CSS declaration that stands for a presentational attribute of a tag, empty when the
// attribute goes without one; false when the attribute is valid in the pages and stays.
bool presentationAsCss(const QString& aTag, const QString& aName, const QString& aValue,
                       QString& aCss) {
    // True with an empty aCss means that the attribute is dropped without a replacement; the
    // caller has to tell this apart from false, which keeps it.
    const QString v = aValue.trimmed();
    if (aName == u"width" || aName == u"height") {
        // HTML5 still allows width and height on images, so only other tags lose them: width="50"
        // on a cell gives "width:50px".
        if (aTag == u"img") return false;
        aCss = aName + u':' + cssLength(v);
    } else if (aName == u"valign") {
        aCss = QStringLiteral("vertical-align:") + v;
    } else if (aName == u"align") {
        const bool side = v.compare(u"left", Qt::CaseInsensitive) == 0 ||
                          v.compare(u"right", Qt::CaseInsensitive) == 0;
        // The same value means different things by tag: "right" floats an image or a table but
        // aligns the text of a cell, and "middle" on an image becomes vertical-align. For tables
        // and rules, whatever is neither left nor right is centred by automatic margins.
        if (aTag == u"img")
            aCss = (side ? QStringLiteral("float:") : QStringLiteral("vertical-align:")) + v;
        else if (aTag == u"table" || aTag == u"hr")
            aCss = side ? QStringLiteral("float:") + v
                        : QStringLiteral("margin-left:auto;margin-right:auto");
        else
            aCss = QStringLiteral("text-align:") + v;
    } else if (aName == u"bgcolor") {
        aCss = QStringLiteral("background-color:") + v;
    } else if (aName == u"cellspacing") {
        aCss = QStringLiteral("border-spacing:") + cssLength(v);
    } else if (aName == u"nowrap") {
        // The presence of the attribute is what counts, so its value is ignored.
        aCss = QStringLiteral("white-space:nowrap");
    } else if (aName == u"size" && aTag == u"hr") {
        aCss = QStringLiteral("height:") + cssLength(v);
    } else if (aName == u"border" && (aTag == u"img" || aTag == u"table")) {
        // On a table, an empty border or "1" is kept as valid. "0" is dropped with no CSS, and "3"
        // becomes "border:3px solid".
        if (aTag == u"table" && (v.isEmpty() || v == u"1")) return false;
        if (v != u"0") aCss = QStringLiteral("border:") + cssLength(v) + QStringLiteral(" solid");
    } else if (aName != u"cellpadding" && aName != u"noshade") {
        // Names not handled above stay in the tag. Only cellpadding and noshade get past this
        // test, to be removed with no CSS in their place.
        return false;
    }
    return true;
}

// The pages of a book are HTML5, which has no presentational attributes (cell alignment and
// widths, colours, spacing): a start tag's such attributes move into its style.
QString withoutPresentation(const QString& aTagCode) {
    // Expects the code of a single tag, since only the first token is read and written back.
    // Anything that doesn't start with a start tag is returned as it came.
    html::Options options;
    // References stay as written because the attributes are put back into markup afterwards.
    options.keepNamedReferences = true;
    options.keepNumericReferences = true;
    html::Tokenizer tokenizer(aTagCode, options);
    html::Token tag;
    if (!tokenizer.next(tag) || tag.kind != html::TokenKind::StartTag) return aTagCode;
    QStringList css;
    QString style;
    QList<html::Attribute> kept;
    for (const html::Attribute& a : tag.attributes) {
        QString declaration;
        // The tag's own style is set aside rather than kept, so that it can be merged with the new
        // declarations into one attribute.
        if (a.name == u"style")
            style = a.rawValue.trimmed();
        else if (presentationAsCss(tag.name, a.name, a.value, declaration)) {
            if (!declaration.isEmpty()) css << declaration;
        } else
            kept << a;
    }
    // Equal counts mean that nothing was converted, and the original text is returned untouched. A
    // cell with class and style has one kept attribute plus one style, which makes its two.
    if (kept.size() + (style.isEmpty() ? 0 : 1) == tag.attributes.size()) return aTagCode;
    // The tag's own style goes last because the later of two equal CSS declarations wins:
    // width="50" with style="width:80px" becomes "width:50px;width:80px", and 80 pixels still
    // apply.
    if (!style.isEmpty()) css << style;
    // With nothing but dropped attributes, such as a lone cellpadding, no style attribute is
    // written at all.
    if (!css.isEmpty()) {
        html::Attribute s;
        s.name = QStringLiteral("style");
        s.rawValue = css.join(u';');
        s.value = s.rawValue;
        s.hasValue = true;
        kept << s;
    }
    tag.attributes = kept;
    return html::TagCode(tag);
}

}  // namespace

TFxnGeneratorEPub::TFxnGeneratorEPub() : FSvcGraphics(graphicsService()) {}

TFxnGeneratorEPub::~TFxnGeneratorEPub() = default;

void TFxnGeneratorEPub::AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList) {
    TFxnGeneratorBaseScriptHtml::AddCustomVariables(aVariableList);
    // These calls must follow the base's, because setDefault only changes settings already in the
    // list.
    setDefault(aVariableList, "NormalStyleExport", "0");
    setDefault(aVariableList, "FontSizeAsPercent", "1");
    aVariableList.push_back(
        Setting("KeepTemporaryFiles", "Keep temporary files", "bool", "0",
                "Temporary files created to generate the documentation are kept if checked."));
    aVariableList.push_back(
        Setting("BookId", "Book ID", "string", "", "Specify the unique book ID or ISBN."));
    // The value is the id of a library item, which writeCover looks up; left empty, the book gets
    // no cover and a warning is logged.
    aVariableList.push_back(Setting(
        "CoverPicture", "Cover picture", "libpicture", "",
        "Specify the picture library item used as the cover picture for the book. Recommended "
        "formats are JPEG or PNG and size are 600x800 or 300x400."));
}

QString TFxnGeneratorEPub::GetHtmlExportPath() {
    // The trailing slash is needed: writeCover appends its file name directly to this path.
    return OutputPath() + QStringLiteral("OEBPS/");
}

void TFxnGeneratorEPub::AddHtmlPiece(const QString& aKey, const QString& aText) {
    if (aText.size() > 1 && aText.startsWith(QStringLiteral("<a"))) {
        QString text = aText;
        // HTML5 marks a link target by id, so <a name="top"> becomes <a id="top">. The leading
        // space, part of the 6 characters replaced, keeps a name such as "data-name=" from
        // matching.
        const qsizetype at = text.indexOf(QStringLiteral(" name="), 0, Qt::CaseInsensitive);
        if (at >= 0) text.replace(at, 6, QStringLiteral(" id="));
        TFxnGeneratorBaseScriptHtml::AddHtmlPiece(aKey, text);
        return;
    }
    // Only tags that carry attributes can hold presentational ones.
    if (aText.size() > 2 && aText.startsWith(u'<') && aText.at(1).isLetter() &&
        aText.contains(u'=') && aKey != u"_Style") {
        TFxnGeneratorBaseScriptHtml::AddHtmlPiece(aKey, withoutPresentation(aText));
        return;
    }
    // Plain text, end tags, tags without "=" and the style sheet are stored as they come.
    TFxnGeneratorBaseScriptHtml::AddHtmlPiece(aKey, aText);
}

void TFxnGeneratorEPub::BeforeHtmlParse() {
    TFxnGeneratorBaseScriptHtml::BeforeHtmlParse();
    // XHTML knows no "&nbsp;": the character itself goes into the pages.
    FHtmlParseReferences.insert(QStringLiteral("nbsp"), QChar(0xA0));
}

QString TFxnGeneratorEPub::CoverCopyName(const QString& aCaption, const QString& anExtension) {
    // The copy always holds JPEG data, so only a JPEG extension is kept, in its own spelling:
    // "JPG" stays "JPG", while "png" becomes "jpg".
    const QString ext = anExtension.toLower();
    return FxnSafeFileName(aCaption) + u'.' +
           (ext == u"jpg" || ext == u"jpeg" ? anExtension : QStringLiteral("jpg"));
}

bool TFxnGeneratorEPub::DoBeforeCompile() {
    if (!TFxnGeneratorBaseScriptHtml::DoBeforeCompile()) return false;
    // A missing id only warns; the build goes on.
    if (GeneratorInfo().GetCustomSettingValue(QStringLiteral("BookId")).toString().isEmpty())
        Log(QStringLiteral("Unique book ID hasn't been defined. Using project title instead."),
            ltWarning);
    return true;
}

bool TFxnGeneratorEPub::DoAfterCompile() {
    // The cover comes first so that it is among the generated files when the book is packed. Its
    // failures are logged inside and don't stop the build.
    writeCover();
    if (!TFxnGeneratorBaseScriptHtml::DoAfterCompile()) return false;
    const bool result = PackageFiles();
    // Runs after the packing, which still reads these files, and also when the packing failed.
    DoDeleteTemporaryFiles();
    return result;
}

// Creates missing folders, replaces an existing file and throws when not every byte could be
// written, so a file is listed only after a complete write.
void TFxnGeneratorEPub::writeGeneratedFile(const QString& aPath, const QByteArray& aBytes) {
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile file(aPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(aBytes) != aBytes.size())
        throw EFxnGenerator(QStringLiteral("Cannot write %1").arg(aPath));
    QStringList& generated = GeneratorInfo()._GeneratedFiles();
    if (!generated.contains(aPath)) generated << aPath;
}

void TFxnGeneratorEPub::writeCover() {
    const QString itemId =
        GeneratorInfo().GetCustomSettingValue(QStringLiteral("CoverPicture")).toString().trimmed();
    if (itemId.isEmpty()) {
        Log(QStringLiteral(
                "No cover picture has been set: cover picture is displayed in most readers"),
            ltWarning);
        return;
    }
    Log(QStringLiteral("Generating a cover picture as a JPEG file") + QStringLiteral("..."),
        ltInfo);
    TmodDataConnection* c = TmodDataConnection::Instance();
    // Without a data connection there are no library items; content then stays null and the cover
    // ends in the warning below.
    TFxnLibraryItems* items = c ? &c->LibraryItems() : nullptr;
    std::unique_ptr<QBuffer> content;
    bool converted = false;
    try {
        if (items) content = items->GetItemContent(itemId);
        // The conversion works in the buffer itself: after it succeeds, the same buffer holds the
        // JPEG data written below.
        converted =
            content && content->size() > 0 && FSvcGraphics->ConvertPictureToJpeg(content.get());
    } catch (const std::exception& e) {
        LogException(e);
    }
    if (!converted) {
        Log(QStringLiteral("An error occurred while trying to convert the cover picture to JPEG"),
            ltWarning);
        return;
    }
    try {
        // Here items can't be null, since converted is only true when the content came from it.
        // The picture is written twice, once under the fixed name "_cover.jpg" and once under the
        // item's caption among the exported library items.
        const QByteArray jpeg = content->data();
        writeGeneratedFile(GetHtmlExportPath() + QStringLiteral("_cover.jpg"), jpeg);
        writeGeneratedFile(
            GetLibraryItemsExportPath() +
                CoverCopyName(items->GetItemCaption(itemId), items->GetItemExtension(itemId)),
            jpeg);
    } catch (const std::exception& e) {
        LogException(e);
    }
}

QString TFxnGeneratorEPub::PartFileName(const QString& aBook) {
    // "/out/Guide.epub" gives "/out/.Guide.epub.fxn-part". Staying in the book's folder lets the
    // final rename replace the book without copying between file systems.
    const QFileInfo book(aBook);
    return book.absolutePath() + QStringLiteral("/.") + book.fileName() +
           QStringLiteral(".fxn-part");
}

void TFxnGeneratorEPub::RemovePartFiles(const QString& aBook) {
    // The package's temporary file, and the one the zip library makes from its name while it
    // writes ("<name>.XXXXXX"): what a build ended on the way left.
    const QFileInfo part(PartFileName(aBook));
    const QDir folder = part.absoluteDir();
    // The names start with a dot, so the listing finds them only with QDir::Hidden.
    for (const QFileInfo& f :
         folder.entryInfoList({part.fileName(), part.fileName() + QStringLiteral(".??????")},
                              QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(f.absoluteFilePath());
}

bool TFxnGeneratorEPub::PackageFiles() {
    Log(QStringLiteral("Building EPub file") + QStringLiteral("..."), ltInfo);
    const QString base = OutputPath();
    const QString book = QFileInfo(FileName()).absoluteFilePath();
    const QString part = PartFileName(book);
    // Clears what an earlier, interrupted build may have left before a new package is begun.
    RemovePartFiles(book);
    // However the packing ends, no temporary file stays.
    struct Cleanup {
        QString book;
        // The writer lives in the try block below and is gone before this runs. After a successful
        // rename the part file has the book's name, so the finished book isn't touched.
        ~Cleanup() { RemovePartFiles(book); }
    } cleanup{book};
    try {
        // The EPUB container format requires "mimetype" as the first entry, which is why it is
        // added by itself ahead of the loop.
        zip::Writer writer(part);
        // The book holds the files this build wrote, never older or unrelated ones.
        writer.AddFile(QStringLiteral("mimetype"), base + QStringLiteral("mimetype"), true);
        for (const QString& file : GeneratorInfo().GetGeneratedFiles()) {
            const QFileInfo info(file);
            // Files outside the output folder have no place in the package, and the book can't
            // contain itself.
            if (!file.startsWith(base) || info.absoluteFilePath() == book) continue;
            // Entry names are relative to the output folder: with base "/out/", the file
            // "/out/OEBPS/a.html" is packed as "OEBPS/a.html".
            const QString name = file.mid(base.size());
            // "mimetype" is already in the package, and a second entry of that name must not
            // follow. Other books in the folder are left out too.
            if (name == u"mimetype" || name.endsWith(QStringLiteral(".epub"), Qt::CaseInsensitive))
                continue;
            if (info.isSymLink() && !IsInsideOutputPath(file)) {
                Log(QStringLiteral("\"%1\" links to a file outside the output folder: it is not "
                                   "packed.")
                        .arg(file),
                    ltWarning);
                continue;
            }
            // A listed file that no longer exists is passed over without a message.
            if (!info.isFile()) continue;
            writer.AddFile(name, file, false);
        }
        Log(QStringLiteral("Saving EPub file") + QStringLiteral("..."), ltInfo);
        // Must finish before the rename, which would otherwise put an incomplete package in the
        // book's place.
        writer.Close([this](int aPercent) {
            Log(QStringLiteral("Progress: %1%").arg(aPercent), ltVolatile);
        });
        // The finished package replaces the old book in one step.
        if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(book).constData()) != 0)
            throw EFxnGenerator(QStringLiteral("\"%1\" can't be written: %2")
                                    .arg(book, QString::fromLocal8Bit(std::strerror(errno))));
    } catch (const std::exception& e) {
        // Failures of adding, closing and renaming all end here. The old book is still whole then,
        // as nothing before the rename writes to it.
        Log(QStringLiteral("An error occurred while saving the file: \"%1\"")
                .arg(QString::fromUtf8(e.what())),
            ltError);
        return false;
    }
    return true;
}

// Both services may be null outside the program; the methods that use them fall back to an empty
// path and to English.
TFxnGeneratorMobi::TFxnGeneratorMobi()
    : FOptionsSettings(resolved<IFxnCliOptionsSettings>()),
      FSvcLocalization(resolved<IFxnCliServiceLocalization>()) {}

void TFxnGeneratorMobi::AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList) {
    TFxnGeneratorEPub::AddCustomVariables(aVariableList);
    TFxnTemplateVariableInfo level =
        Setting("MobiCompressionLvl", "Compression level", "enum", "",
                "Specify the compression level for the final documentation.");
    // Default and values are translated texts joined by "|", in English "No compression|Standard
    // compression|Kindle huffdic compression". KindleGenArguments later recognises the chosen
    // text, so a changed wording has to be changed in compressionChoice.
    level.default_ = FxnTr(compressionChoice(kStandardCompression).english);
    level.values = FxnTr(compressionChoice(kNoCompression).english) + u'|' + level.default_ + u'|' +
                   FxnTr(compressionChoice(kHuffdicCompression).english);
    // Sorting by text would put the Kindle entry ahead of "No compression" in English.
    level.extra = QStringLiteral("notsorted");
    aVariableList.push_back(level);
}

QString TFxnGeneratorMobi::GetHtmlExportPath() {
    // The pages go straight into the output folder, without the subfolder used for EPUB.
    return OutputPath();
}

QString TFxnGeneratorMobi::GetKindleGenPath() {
    // An empty path is reported by PackageFiles as a missing program.
    return FOptionsSettings ? FOptionsSettings->GetKindleGenUserPath() : QString();
}

int TFxnGeneratorMobi::GetActiveLangId() {
    // 9 is the Windows language id of English, used when no localization service is there.
    return FSvcLocalization ? FSvcLocalization->GetActiveLangId(9) : 9;
}

QStringList TFxnGeneratorMobi::KindleGenArguments(const QString& anOutputPath,
                                                  const QString& aFileName,
                                                  const QString& aCompression, int aLangId) {
    // Standard compression also covers an empty or unrecognised text, as only the other two
    // choices are tested.
    QString compression = QStringLiteral("-c1");
    if (isChoice(aCompression, kNoCompression))
        compression = QStringLiteral("-c0");
    else if (isChoice(aCompression, kHuffdicCompression))
        compression = QStringLiteral("-c2");
    // A full locale id names its language in the low bits.
    QString locale = QStringLiteral("en");
    // German (Germany) is 1031, or 0x407, and the mask leaves 7; Mexican Spanish, 2058 or 0x80A,
    // leaves 10. Languages without a case keep "en".
    switch (aLangId & 0x3FF) {
        case 7:
            locale = QStringLiteral("de");
            break;
        case 10:
            locale = QStringLiteral("es");
            break;
        case 12:
            locale = QStringLiteral("fr");
            break;
        default:
            break;
    }
    // The option "-o" takes a bare file name, because the program writes its result beside the
    // source file; hence the folder is cut off.
    return {anOutputPath + QStringLiteral("content.opf"),
            QStringLiteral("-o"),
            QFileInfo(aFileName).fileName(),
            compression,
            QStringLiteral("-locale"),
            locale};
}

bool TFxnGeneratorMobi::PackageFiles() {
    Log(QStringLiteral("Building Mobipocket file") + QStringLiteral("..."), ltInfo);
    try {
        const QString program = GetKindleGenPath();
        if (program.isEmpty() || !QFileInfo(program).isFile()) {
            Log(QStringLiteral("The required Amazon Kindle Generator hasn't been found on this "
                               "system. Download and install it or set its path in the options "
                               "dialog."),
                ltError);
            return false;
        }
        Log(QStringLiteral("Running the Amazon Kindle Generator"), ltInfo);
        const QString compression =
            GeneratorInfo().GetCustomSettingValue(QStringLiteral("MobiCompressionLvl")).toString();
        QString output;
        // Exit code 1 counts as success because the program returns it for a book built with
        // warnings. It runs in its own folder, so the source file is passed with the output path.
        const bool ok = RunProgramAndWait(
            QFileInfo(program).absolutePath(), program,
            KindleGenArguments(OutputPath(), FileName(), compression, GetActiveLangId()), output,
            QStringConverter::Utf8, [](int aExitCode) { return aExitCode == 0 || aExitCode == 1; },
            KindleGenTimeLimitMs, OnWaitStop);
        // The program's output is logged in both cases, as it holds the warnings of a successful
        // run and the reason of a failed one.
        Log(output, ok ? ltInfo : ltError);
        return ok;
    } catch (const std::exception& e) {
        Log(QStringLiteral("An error occurred while generating the Mobipocket/Kindle "
                           "documentation: %1.")
                .arg(QString::fromUtf8(e.what())),
            ltError);
        return false;
    }
}

}  // namespace fxn
