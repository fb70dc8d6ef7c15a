/*
 * Turns the topics of a project into pieces of HTML that the template's scripts can ask for by
 * key. DoBeforeCompile drives it: the topics are gathered into one temporary document with a
 * separator on each side, exported as a single HTML text and a style sheet, and SplitHtml cuts
 * that text back into pieces at the separators. The pieces stay in FHtmlPieces as UTF-8, except
 * the one being appended to, which is held as text in FOpenPieceText until another key is used.
 * They last from DoBeforeCompile until DoAfterCompile empties them, so scripts have to read them
 * between the two.
 */
#include "generators/u_Fxn_GeneratorBaseScriptHtml.h"

#include <array>
#include <cctype>
#include <cmath>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include "core/Fxn.Cli.Services.Templates.HTML.Tags.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "core/Fxn.Cli.Services.YouTube.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsEx.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_RVItems.h"
#include "platform/container/Container.h"
#include "platform/html/HtmlTokenizer.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn {

namespace {

// A service of the program's container, or an instance of its own outside the program; the tag
// list is a new instance for every generator, the utilities a single one.
template <class Interface, class Implementation>
std::shared_ptr<Interface> serviceOrOwn(bool isNewInstance) {
    // An unbuilt container, or one without this interface, leads to an own instance. A resolved
    // service keeps its owner: the shared pointer gets a deleter that does nothing, since deleting
    // the object here would destroy it under its other users.
    container::Container& c = container::ServiceLocator::global();
    if (!c.isBuilt() || !c.isRegistered<Interface>()) return std::make_shared<Implementation>();
    if (isNewInstance) return c.create<Interface>();
    return std::shared_ptr<Interface>(&c.resolve<Interface>(), [](Interface*) {});
}

// Appends one of the program's own items at the end of the document, on a paragraph of its own
// or (continuing) on the last line.
template <class Item>
Item& appendItem(TRVEditor& anEditor, const QString& aText, bool isNewParagraph) {
    // The reference is taken before the item is handed to the document, because the unique pointer
    // can't be used afterwards. The first item of an empty document starts a paragraph whatever
    // the caller asked, as there is no line to continue.
    TRVDocument& doc = anEditor.Document();
    auto item = std::make_unique<Item>(&doc, aText, 0);
    Item& raw = *item;
    doc.AddItem(std::move(item), isNewParagraph || doc.ItemCount() == 0 ? 0 : -1);
    return raw;
}

// Written on both sides of a topic's content, inside its separators. The item text is set by hand
// after the operation because it is built from it: "END" gives "END " with a trailing space.
void appendEndCondition(TRVEditor& anEditor) {
    auto& end = appendItem<TFxnRVItemConditional>(anEditor, QString(), false);
    end.SetOperation(QStringLiteral("END"));
    end.ItemText = end.Operation() + u' ';
}

// The one document of every generated topic, framed by separators, through the topic editor;
// its HTML as UTF-8 in aHtml.
bool exportDocument(TFxnGeneratorBaseScriptHtml& aGenerator, TFxnHtmlExportContent& aContent,
                    QByteArray& aHtml) {
    // Fails without a data connection, a project or a temporary editor. The Destroy guard below
    // releases the editor however the function is left, so no return path needs its own clean-up.
    TmodDataConnection* connection = TmodDataConnection::Instance();
    IFxnGeneratorProject* project = aGenerator.Project();
    if (!connection || !project) return false;
    TFxnEditor& editor = TFxnEditor::Instance();
    TRVEditor* ed = editor.CreateTemporaryEditor();
    if (!ed) return false;
    struct Destroy {
        TFxnEditor& editor;
        TRVEditor* ed;
        ~Destroy() { editor.DestroyTemporaryEditor(ed); }
    } destroy{editor, ed};

    aGenerator.Log(QStringLiteral("Preparing topics") + QStringLiteral("..."), ltInfo);
    TFxnTopicsEx& topics = connection->TopicsEx();
    // Every topic once: the walk stops should the tree ever lead back to a topic already seen.
    QSet<QString> seen;
    // The walk begins after the root topic and moves from each topic to the next generated one; an
    // empty id ends it.
    for (QString id = topics.GetTopicNextGenerated(project->GetRootTopicId(), false);
         !id.isEmpty() && !seen.contains(id); id = topics.GetTopicNextGenerated(id, false)) {
        seen.insert(id);
        aGenerator.Log(QStringLiteral("Preparing ") + connection->Topics().GetTopicCaption(id),
                       ltVolatile);
        // The ids of the two separators are what SplitHtml cuts by. Topic "T1" gets "T1-CS" before
        // and "T1-CE" after its content; without the last letter both give "T1-C", the key of the
        // piece. Changing either suffix means changing SplitHtml and whoever asks for the pieces.
        appendItem<TFxnRVItemHtmlSepar>(*ed, id + QStringLiteral("-CS"), true);
        appendEndCondition(*ed);
        if (FxnTopicKindOf(project->GetTopicKind(id)) == TFxnTopicKind::File)
            editor.MoveCarretToEnd(ed);
        editor.InsertTopicContent(ed, id);
        appendEndCondition(*ed);
        appendItem<TFxnRVItemHtmlSepar>(*ed, id + QStringLiteral("-CE"), true);
        appendItem<TFxnRVItemInvisibleTopicSeparator>(*ed, id, false);
    }
    // Runs once, on the document with every topic in it, and before library items are replaced. A
    // failed replacement further down gives a warning and the export goes on.
    editor.ProcessConditionalsForCurrentBuild(ed);
    aGenerator.Log(QStringLiteral("Replacing library items"), ltInfo);
    if (!editor.ReplaceLibraryItems(ed))
        aGenerator.Log(QStringLiteral("Some library items couldn't be replaced. Make sure "
                                      "associated files are available and handled by Folionix."),
                       ltWarning);
    aGenerator.Log(QStringLiteral("Extracting HTML content") + QStringLiteral("..."), ltInfo);
    // One call yields both results: the HTML is returned and the style sheet is written to
    // aContent.Css.
    aHtml = editor.GetContentAsHtmlUtf8(&ed->Document(), aContent.Css);
    const TRVStyle* style = ed->Document().GetRVStyle();
    // The stored size is halved, so 20 gives 10. DoBeforeCompile uses it as the base for
    // percentages; with no text style the field keeps its initial value.
    if (style && !style->TextStyles.empty())
        aContent.FirstTextStyleSize = style->TextStyles.front().SizeDouble / 2.0;
    return true;
}

// The export through the topic editor. The HTML becomes text only once the document of every
// topic is gone: the two together are what a build holds at its most.
bool exportThroughEditor(TFxnGeneratorBaseScriptHtml& aGenerator, TFxnHtmlExportContent& aContent) {
    // Declared outside exportDocument so that the bytes outlive the temporary editor, which is
    // destroyed when that function returns.
    QByteArray html;
    if (!exportDocument(aGenerator, aContent, html)) return false;
#ifdef __GLIBC__
    // The document's many small blocks are free now, but the allocator keeps their pages until
    // told: without this the text below would take new memory beside them.
    malloc_trim(0);
#endif
    // As the editor's own export decodes it: a byte order mark at the start stays a character.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    aContent.Html = utf8.decode(html);
    return true;
}

// The export in use: the topic editor's unless another was installed.
TFxnHtmlContentExporter& contentExporter() {
    // One exporter for the whole process, created empty on first use. DoBeforeCompile tests it and
    // falls back to exportThroughEditor while it is empty.
    static TFxnHtmlContentExporter exporter;
    return exporter;
}

// The class that tells a separator's br tag from an ordinary line break in SplitHtml.
const QString kSeparatorClass = QStringLiteral("_FxnHtmlSepar");
// Nested encodings deeper than this are left as they are: each pass costs the whole text.
constexpr int kMaxDecodePasses = 16;

// The range test has to come first: isxdigit is undefined for values that don't fit an unsigned
// char, and a QChar can hold far larger ones.
bool isHexDigit(QChar c) {
    return c.unicode() < 128 && std::isxdigit(c.unicode());
}

// The byte of the escape "%XX" at s[i], -1 when there is none.
int escapedByte(const QString& s, qsizetype i) {
    if (i + 2 >= s.size() || s.at(i) != u'%' || !isHexDigit(s.at(i + 1)) ||
        !isHexDigit(s.at(i + 2)))
        return -1;
    // The conversion can't fail, as both characters were checked above: "%2F" gives 47.
    return QStringView(s).mid(i + 1, 2).toInt(nullptr, 16);
}

// One pass: the escapes of bytes that URL encoding escapes become characters (runs of escaped
// bytes above 127 only when they are valid UTF-8); every other escape stays as written.
QString decodeEncodedBytes(const QString& s, const std::array<bool, 128>& literal) {
    QString out;
    out.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        const int b = escapedByte(s, i);
        // Copies just the current character. For an escape that must stay, this is the percent
        // sign, and its two digits follow as ordinary characters in the next rounds.
        if (b < 0 || (b < 128 && literal[b])) {
            out += s.at(i++);
            continue;
        }
        if (b < 128) {
            out += QChar(b);
            i += 3;
            continue;
        }
        // Bytes above 127 are collected as a run because one character takes several of them:
        // "%C3%A9" is a single letter, and neither byte means anything alone. An ASCII escape or a
        // plain character ends the run.
        QByteArray run;
        qsizetype j = i;
        for (int k = escapedByte(s, j); k >= 128; k = escapedByte(s, j)) {
            run.append(char(k));
            j += 3;
        }
        // Stateless makes a sequence cut off at the end of the run an error instead of something
        // kept for a next call. On an error the whole run is copied as it was written, including
        // the parts that were valid.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(run);
        out += utf8.hasError() ? s.mid(i, j - i) : text;
        i = j;
    }
    return out;
}

// The named references of the table written as their characters ("&name;" or "&name"); every
// other reference stays as written.
QString withReferences(const QString& aText, const QHash<QString, QChar>& aTable) {
    if (aTable.isEmpty() || !aText.contains(u'&')) return aText;
    constexpr qsizetype kLongestName = 32;
    QString out;
    out.reserve(aText.size());
    qsizetype i = 0;
    while (i < aText.size()) {
        if (aText.at(i) != u'&') {
            out += aText.at(i++);
            continue;
        }
        // Takes the longest run of ASCII letters and digits after the ampersand, up to 32, and
        // looks it up whole. With "nbsp" in the table, "&nbsp;" and "&nbsp " match but "&nbspx"
        // does not. A semicolon is consumed with the name, and the inserted character is not
        // scanned again.
        qsizetype j = i + 1;
        while (j < aText.size() && j - i <= kLongestName && aText.at(j).unicode() < 128 &&
               aText.at(j).isLetterOrNumber())
            ++j;
        const auto found = aTable.constFind(aText.mid(i + 1, j - i - 1));
        if (j == i + 1 || found == aTable.constEnd()) {
            out += aText.at(i++);
            continue;
        }
        out += found.value();
        i = j < aText.size() && aText.at(j) == u';' ? j + 1 : j;
    }
    return out;
}

// A piece as UTF-8 in no more memory than its bytes: the conversion reserves three bytes a
// character and keeps that capacity, more than the piece would take as text.
QByteArray compactUtf8(const QString& aText) {
    QByteArray bytes = aText.toUtf8();
    bytes.squeeze();
    return bytes;
}

}  // namespace

// The tag list must belong to this generator alone, because DoBeforeCompile loads the tags of its
// template folder into it. The utilities can be shared.
TFxnGeneratorBaseScriptHtml::TFxnGeneratorBaseScriptHtml()
    : FSvcUtils(serviceOrOwn<IFxnCliServiceUtils, TFxnCliServiceUtils>(false)),
      FTemplateHtmlTags(
          serviceOrOwn<IFxnCliServiceTemplateHtmlTagList, TFxnCliServiceTemplateHtmlTagList>(
              true)) {}

TFxnGeneratorBaseScriptHtml::~TFxnGeneratorBaseScriptHtml() = default;

// The default is text, "0" or "1" in the calls below, and the strings are read as Latin-1, so
// other characters would come out garbled.
TFxnTemplateVariableInfo TFxnGeneratorBaseScriptHtml::BoolSetting(const char* anId,
                                                                  const char* aName,
                                                                  const char* aDefault,
                                                                  const char* aDescription) {
    TFxnTemplateVariableInfo v;
    v.id = QString::fromLatin1(anId);
    v.name = QString::fromLatin1(aName);
    v.kind = QStringLiteral("bool");
    v.default_ = QString::fromLatin1(aDefault);
    v.description = QString::fromLatin1(aDescription);
    return v;
}

// The inherited settings come first in the list. The ids are the link to the code that reads them,
// for example ProcessExportCss, so an id changed here must change there too.
void TFxnGeneratorBaseScriptHtml::AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList) {
    TFxnGeneratorBaseScript::AddCustomVariables(aVariableList);
    aVariableList.push_back(BoolSetting(
        "NumberingAsText", "Numbering as text", "0",
        "Generate text for the numbered lists instead of default HTML numbering. Usually looks "
        "closer to original."));
    aVariableList.push_back(BoolSetting(
        "NormalStyleExport", "Export normal style", "1",
        "Exports the normal style as the CSS base style if checked. Rely on browser's default "
        "style if not."));
    aVariableList.push_back(BoolSetting(
        "FontSizeAsPercent", "Font size as percent", "0",
        "Use percentage for the font size instead of points. Font size will be relative to either "
        "normal style or web-browser's default font."));
    aVariableList.push_back(BoolSetting(
        "ForceImgWidthHeight", "Force image sizes generation", "0",
        "Force generation of image width and height to avoid content shifting and enhance the "
        "Core Web Vitals"));
}

// Applies to every generator of the process, not to one instance. An empty exporter brings back
// the export through the topic editor.
void TFxnGeneratorBaseScriptHtml::SetContentExporter(TFxnHtmlContentExporter anExporter) {
    contentExporter() = std::move(anExporter);
}

// An anchor link is the topic's page followed by a fragment, so both formats have to agree on the
// page name.
QString TFxnGeneratorBaseScriptHtml::GetDefaultLinkFormat(bool aIsTopic) {
    return aIsTopic ? QStringLiteral("%helpid%.html")
                    : QStringLiteral("%helpid%.html#%anchorname%");
}

// The open piece is looked at first because AddHtmlPiece has taken it out of FHtmlPieces; the
// table alone would give nothing for it. An unknown key gives an empty text.
QString TFxnGeneratorBaseScriptHtml::GetHtmlPieceFromTopicPart(const QString& aTopicPart) const {
    if (!FOpenPieceKey.isEmpty() && aTopicPart == FOpenPieceKey) return FOpenPieceText;
    return QString::fromUtf8(FHtmlPieces.value(aTopicPart));
}

// Appends to a piece, creating it if needed. Consecutive calls with the same key extend one text
// without any conversion; a change of key stores the open piece and reopens the other, so
// switching back and forth is costly. Text for an empty key is dropped, which is how SplitHtml
// loses what lies outside the topics.
void TFxnGeneratorBaseScriptHtml::AddHtmlPiece(const QString& aKey, const QString& aText) {
    if (aKey.isEmpty()) return;
    if (aKey != FOpenPieceKey) {
        // The old piece must be stored before the key and text are overwritten, or its content
        // would be lost.
        closeOpenPiece();
        FOpenPieceText = QString::fromUtf8(FHtmlPieces.take(aKey));
        FOpenPieceKey = aKey;
    }
    FOpenPieceText += aText;
}

// Does nothing when no piece is open, so it can be called again at the end of each stage.
void TFxnGeneratorBaseScriptHtml::closeOpenPiece() {
    if (FOpenPieceKey.isEmpty()) return;
    FHtmlPieces.insert(FOpenPieceKey, compactUtf8(FOpenPieceText));
    FOpenPieceKey.clear();
    FOpenPieceText.clear();
}

// An invalid variant means the setting has no value, and only then does the default count.
bool TFxnGeneratorBaseScriptHtml::SettingBool(const QString& aId, bool aDefault) {
    const QVariant v = GeneratorInfo().GetCustomSettingValue(aId);
    return v.isValid() ? v.toBool() : aDefault;
}

// Changes the style sheet in place. It relies on FDefaultFontSize, so DoBeforeCompile has to set
// that first and store the style sheet afterwards.
void TFxnGeneratorBaseScriptHtml::ProcessExportCss(QString& aCss) {
    if (!SettingBool(QStringLiteral("FontSizeAsPercent"), false)) return;
    Log(QStringLiteral("Converting font sizes to percent") + QStringLiteral("..."), ltInfo);
    aCss = FontSizesAsPercent(aCss, FDefaultFontSize,
                              SettingBool(QStringLiteral("NormalStyleExport"), true));
}

// Rewrites point sizes relative to the base: with base 10, "font-size: 12pt;" becomes "font-size:
// 120%;". When the normal style is kept, the first size found stays in points, as the percentages
// need something absolute to refer to. Sizes in other units, or not directly followed by a
// semicolon or closing brace, are left alone.
QString TFxnGeneratorBaseScriptHtml::FontSizesAsPercent(const QString& aCss, double aBaseSize,
                                                        bool isNormalStyleKept) {
    static const QRegularExpression size(
        QStringLiteral("(font-size\\s*:\\s*)(\\d+(?:\\.\\d+)?)\\s*pt(?=\\s*[;}])"),
        QRegularExpression::CaseInsensitiveOption);
    const double base = aBaseSize > 0 ? aBaseSize : 10;
    QString out;
    qsizetype last = 0;
    bool first = true;
    for (auto it = size.globalMatch(aCss); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Copies the text between the previous match and this one unchanged; the rest after the
        // last match is added behind the loop.
        out += QStringView(aCss).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const bool keep = first && isNormalStyleKept;
        first = false;
        if (keep) {
            out += m.captured(0);
            continue;
        }
        // Halves round to even, as the default rounding mode does.
        const double percent = std::nearbyint(m.captured(2).toDouble() / base * 100);
        out += m.captured(1) + QString::number(static_cast<long long>(percent)) + u'%';
    }
    out += QStringView(aCss).mid(last);
    return out;
}

// Brings a link target to one level of encoding, however often it was encoded before. With the
// percent sign and the space among the encoded characters, "a%2520b" becomes "a%20b", then "a b",
// and is then encoded once. The result is not escaped for HTML; SplitHtml does that.
QString TFxnGeneratorBaseScriptHtml::ReencodeLinkTarget(const QString& aHref, bool isForChm,
                                                        IFxnCliServiceUtils& aUtils) {
    QString value = aHref;
    value.replace(QStringLiteral("&apos;"), QStringLiteral("'"), Qt::CaseInsensitive);
    value = html::DecodeReferences(value);
    // Which ASCII bytes URL encoding writes as they are: their escapes are left alone.
    static const std::array<bool, 128> literal = [] {
        std::array<bool, 128> table{};
        // A character counts as written as it is when its encoding is one character long. The
        // table is built once, on the first call.
        for (int b = 0; b < 128; ++b) table[b] = FxnUrlEncode(QString(QChar(b))).size() == 1;
        return table;
    }();
    // Ends as soon as a pass changes nothing. At the limit, the value reached so far is encoded as
    // it stands.
    for (int pass = 0; pass < kMaxDecodePasses; ++pass) {
        const QString next = decodeEncodedBytes(value, literal);
        if (next == value) break;
        value = next;
    }
    QString encoded = aUtils.UrlEncode(value);
    // Has to follow the encoding, because it adjusts how the spaces were encoded.
    if (isForChm) encoded = aUtils.URLFixSpaceEncodingForChm(encoded);
    return encoded;
}

// Moves the pixel size of an image into its style, at 96 pixels to the inch: a width of 192 gives
// "width:2.000in;" and 100 gives "width:1.042in;". A value that isn't a positive whole number adds
// no declaration.
QString TFxnGeneratorBaseScriptHtml::ImageSizeAsInches(const QString& aTagCode,
                                                       const QString& aWidth,
                                                       const QString& aHeight) {
    QString declarations;
    bool ok = false;
    const int width = aWidth.trimmed().toInt(&ok);
    if (ok && width > 0) declarations += QStringLiteral("width:%1in;").arg(width / 96.0, 0, 'f', 3);
    const int height = aHeight.trimmed().toInt(&ok);
    if (ok && height > 0)
        declarations += QStringLiteral("height:%1in;").arg(height / 96.0, 0, 'f', 3);
    static const QRegularExpression sizeAttribute(
        QStringLiteral("(\\s+)(width=\"|height=\")([0-9]+[A-Za-z]*)(\")"));
    QString code = aTagCode;
    code.remove(sizeAttribute);
    const qsizetype style = code.indexOf(QStringLiteral("style=\""), 0, Qt::CaseInsensitive);
    // The 7 is the length of the text searched for, so the declarations land right after the
    // opening quote. Being first, they give way to a width or height already in the style, since
    // the later declaration wins in CSS.
    if (style >= 0) return code.insert(style + 7, declarations);
    // Finds the place before the closing bracket, the slash and any spaces, so that "<img src="a"
    // />" gets its style after the src attribute and keeps its ending.
    qsizetype close = code.endsWith(QStringLiteral("/>")) ? code.size() - 2 : code.size() - 1;
    while (close > 0 && code.at(close - 1).isSpace()) --close;
    return code.insert(close, QStringLiteral(" style=\"") + declarations + u'"');
}

// Walks the tokens once, with FHtmlCurrentPiece as the state: empty outside a topic, otherwise the
// key that receives the output. Tags are written again from their tokens, some of them changed on
// the way.
void TFxnGeneratorBaseScriptHtml::SplitHtml(const QString& aHtml) {
    FHtmlCurrentPiece.clear();
    // References reach the pieces as written: this parse decodes none.
    html::Options options;
    options.keepNamedReferences = true;
    options.keepNumericReferences = true;
    html::Tokenizer tokenizer(aHtml, options);
    html::Token token;
    const bool forChm = Family() == gfChm;
    const bool inches = forChm && SettingBool(QStringLiteral("SaveImgSizeAsInches"), false);
    while (tokenizer.next(token)) {
        switch (token.kind) {
            case html::TokenKind::Comment:
                AddHtmlPiece(FHtmlCurrentPiece, QStringLiteral("<!-- ") + token.text.trimmed() +
                                                    QStringLiteral(" -->"));
                continue;
            case html::TokenKind::Php:
                AddHtmlPiece(FHtmlCurrentPiece, QStringLiteral("<?php ") + token.text.trimmed() +
                                                    QStringLiteral(" ?>"));
                continue;
            case html::TokenKind::StartTag:
            case html::TokenKind::EndTag:
                break;
            case html::TokenKind::Text:
                // Uses the source of the token, not its decoded text, so references such as "&lt;"
                // reach the page intact.
                AddHtmlPiece(FHtmlCurrentPiece, withReferences(token.source, FHtmlParseReferences));
                continue;
            default:
                AddHtmlPiece(FHtmlCurrentPiece, token.source);
                continue;
        }
        const bool start = token.kind == html::TokenKind::StartTag;
        // Raw values are changed here, before the tag is examined, so that the branches below see
        // the result. BeforeHtmlParse leaves the table empty in this class, and then nothing
        // happens.
        if (!FHtmlParseReferences.isEmpty())
            for (html::Attribute& a : token.attributes)
                a.rawValue = withReferences(a.rawValue, FHtmlParseReferences);
        if (start && token.name == u"br" && token.attributeValue(u"class") == kSeparatorClass) {
            const QString id = token.attributeValue(u"id");
            if (id.isEmpty()) continue;
            // An id ending in S opens a piece: "T1-CS" makes "T1-C" current. Any other id that
            // isn't empty closes the current piece, without being compared with it.
            if (id.endsWith(u'S')) {
                FHtmlCurrentPiece = id.left(id.size() - 1);
                continue;
            }
            if (FHtmlCurrentPiece.isEmpty()) continue;
            QString piece = GetHtmlPieceFromTopicPart(FHtmlCurrentPiece);
            // Removes the halves of the paragraphs that held the separators: "</p><p>Hi</p><p>"
            // becomes "<p>Hi</p>". Only a bare "<p>" at the very end is recognised, not one with
            // attributes.
            if (piece.size() > 2 && piece.endsWith(QStringLiteral("<p>"))) piece.chop(3);
            if (piece.size() > 3 && piece.startsWith(QStringLiteral("</p>"))) piece.remove(0, 4);
            // The open copy is discarded, not stored: closeOpenPiece would later overwrite the
            // trimmed piece with the untrimmed text.
            if (FOpenPieceKey == FHtmlCurrentPiece) {
                FOpenPieceKey.clear();
                FOpenPieceText.clear();
            }
            FHtmlPieces.insert(FHtmlCurrentPiece, compactUtf8(piece));
            FHtmlCurrentPiece.clear();
            continue;
        }
        if (FHtmlCurrentPiece.isEmpty()) continue;
        if (start && token.name == u"br") {
            // Strips a closing slash and spaces first, so that "<br>" and "<br />" both come out
            // as "<br/>" with a single slash.
            QString text = token.text;
            while (!text.isEmpty() && (text.back() == u'/' || text.back().isSpace())) text.chop(1);
            AddHtmlPiece(FHtmlCurrentPiece, u'<' + text + QStringLiteral("/>"));
            continue;
        }
        if (start && token.name == u"a" && token.attribute(u"href")) {
            for (html::Attribute& a : token.attributes)
                if (a.name == u"href") {
                    // The new target is plain text while rawValue is HTML source, so ampersands
                    // have to be escaped again. Just the first href of the tag is treated.
                    a.rawValue = ReencodeLinkTarget(a.rawValue, forChm, *FSvcUtils)
                                     .replace(u'&', QStringLiteral("&amp;"));
                    break;
                }
            AddHtmlPiece(FHtmlCurrentPiece, html::TagCode(token));
            continue;
        }
        if (start && inches && token.name == u"img") {
            AddHtmlPiece(FHtmlCurrentPiece,
                         ImageSizeAsInches(html::TagCode(token), token.attributeValue(u"width"),
                                           token.attributeValue(u"height")));
            continue;
        }
        AddHtmlPiece(FHtmlCurrentPiece, html::TagCode(token));
    }
    // A piece whose end separator didn't come is still stored by the next call, but untrimmed.
    FHtmlCurrentPiece.clear();
    closeOpenPiece();
}

// The order matters: the base step, the template's tags and the editor set-up come before the
// export, the font size before the style sheet is converted, and the splitting last. A failed base
// step or export stops the run.
bool TFxnGeneratorBaseScriptHtml::DoBeforeCompile() {
    if (!TFxnGeneratorBaseScript::DoBeforeCompile()) return false;
    FHtmlPieces.clear();
    FOpenPieceKey.clear();
    FOpenPieceText.clear();
    WarnAboutDefaultTopic();
    FTemplateHtmlTags->LoadFromFolder(TemplatePath());
    // The movies of the topics take the template's tags while they are exported.
    RunningBuild().GetMovieTagContent = [this](const QString& aKey) {
        return FTemplateHtmlTags->GetTagContentFor(TFxnCliServiceTemplateHtmlTagKind::htkMovie,
                                                   aKey);
    };
    // Comes after the movie tags are in place, since the export that follows asks for them.
    SetupExportEditor();
    TFxnHtmlExportContent content;
    const TFxnHtmlContentExporter& exporter = contentExporter();
    if (!(exporter ? exporter(*this, content) : exportThroughEditor(*this, content))) return false;
    // A missing or zero size falls back to 10, so the percentages have a usable base.
    FDefaultFontSize = content.FirstTextStyleSize > 0 ? content.FirstTextStyleSize : 10;
    ProcessExportCss(content.Css);
    // The style sheet is served like a topic, under a key of its own.
    AddHtmlPiece(QStringLiteral("_Style"), content.Css);
    BeforeHtmlParse();
    if (!content.Html.isEmpty()) SplitHtml(content.Html);
    AfterHtmlParse();
    // Stores whatever AfterHtmlParse may have left open, so that all pieces are in their compact
    // form for the run.
    closeOpenPiece();
    // The script API serves the pieces to the scripts for the rest of the run.
    ScriptBuildContent().HtmlPiece = [this](const QString& aTopicPart) {
        return GetHtmlPieceFromTopicPart(aTopicPart);
    };
    return true;
}

// Called just before the split, after the style sheet has been stored. A reference table filled at
// this point applies to the coming parse.
void TFxnGeneratorBaseScriptHtml::BeforeHtmlParse() {
    FHtmlParseReferences.clear();
}

// Clears the table again so that it can't affect a later parse.
void TFxnGeneratorBaseScriptHtml::AfterHtmlParse() {
    FHtmlParseReferences.clear();
}

// Releases the pieces before the inherited step. From here on the HtmlPiece function given to the
// scripts still answers, but with empty text.
bool TFxnGeneratorBaseScriptHtml::DoAfterCompile() {
    FHtmlPieces.clear();
    FOpenPieceKey.clear();
    FOpenPieceText.clear();
    return TFxnGeneratorBaseScript::DoAfterCompile();
}

}  // namespace fxn
