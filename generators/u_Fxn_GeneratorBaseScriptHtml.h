// The HTML export base of every generator whose pages are HTML (site, compiled help, e-books, Qt
// Help): before the template scripts run, the content of every generated topic is converted to
// HTML and CSS once and cut into one piece per topic ("<topic id>-C") plus the style sheet
// ("_Style"), which the scripts fetch through the data access and wrap in their pages.
#pragma once

#include <functional>
#include <memory>
#include <QHash>

#include "generators/u_Fxn_GeneratorBaseScript.h"

namespace fxn {

class IFxnCliServiceTemplateHtmlTagList;
class IFxnCliServiceUtils;
class TFxnGeneratorBaseScriptHtml;

// What the one HTML conversion of the generated topics gives back: the whole document as HTML
// with the topic separator elements, its CSS, and the size in points of the document's first
// text style (0 when it has none).
struct TFxnHtmlExportContent {
    QString Html;
    QString Css;
    double FirstTextStyleSize = 0;
};

// Builds the temporary document of every generated topic (separators, "END" conditions, the
// build's conditions applied, library items replaced) and converts it once; false when no
// temporary document can be made. The topic editor's export is used unless one is installed.
using TFxnHtmlContentExporter =
    std::function<bool(TFxnGeneratorBaseScriptHtml& aGenerator, TFxnHtmlExportContent& aContent)>;

class TFxnGeneratorBaseScriptHtml : public TFxnGeneratorBaseScript {
public:
    TFxnGeneratorBaseScriptHtml();
    ~TFxnGeneratorBaseScriptHtml() override;

    static void AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList);
    // Installs another export (none: the topic editor's again).
    static void SetContentExporter(TFxnHtmlContentExporter anExporter);

    // "%helpid%.html" for topics, "%helpid%.html#%anchorname%" for anchors.
    QString GetDefaultLinkFormat(bool aIsTopic) override;
    // The piece stored under the key, empty when none.
    QString GetHtmlPieceFromTopicPart(const QString& aTopicPart) const;
    IFxnCliServiceTemplateHtmlTagList& TemplateHtmlTags() { return *FTemplateHtmlTags; }

    // Appends aText to the piece under aKey (nothing for an empty key).
    virtual void AddHtmlPiece(const QString& aKey, const QString& aText);
    // The percent conversion of font sizes, when "FontSizeAsPercent" is set.
    virtual void ProcessExportCss(QString& aCss);
    // Cuts the exported HTML into pieces between the topic separators; what lies outside the
    // topics is dropped.
    void SplitHtml(const QString& aHtml);

    // A link target written again: references decoded, percent-escapes of the bytes that URL
    // encoding escapes decoded until none is left (others, like "%2B", and "+" stay), encoded
    // once; for compiled help the fragment keeps its spaces.
    static QString ReencodeLinkTarget(const QString& aHref, bool isForChm,
                                      IFxnCliServiceUtils& aUtils);
    // The CSS with its font sizes in points as percents of aBaseSize (10 when not above 0); the
    // first font size stays when isNormalStyleKept.
    static QString FontSizesAsPercent(const QString& aCss, double aBaseSize,
                                      bool isNormalStyleKept);
    // An image tag's code with its width and height attributes moved into its style, in inches.
    static QString ImageSizeAsInches(const QString& aTagCode, const QString& aWidth,
                                     const QString& aHeight);

protected:
    bool DoBeforeCompile() override;
    bool DoAfterCompile() override;
    // Hook to adjust the export before the content is converted.
    virtual void SetupExportEditor() {}
    // Around the cut of the exported HTML: set up and drop the named references that this parse
    // writes as characters (FHtmlParseReferences); by default there are none, so every reference
    // reaches the pieces as written.
    virtual void BeforeHtmlParse();
    virtual void AfterHtmlParse();
    // Named references of the current parse (name without "&" and ";") and their characters,
    // applied to text and attribute values.
    QHash<QString, QChar> FHtmlParseReferences;
    bool SettingBool(const QString& aId, bool aDefault);
    // A template setting of kind bool.
    static TFxnTemplateVariableInfo BoolSetting(const char* anId, const char* aName,
                                                const char* aDefault, const char* aDescription);

private:
    std::shared_ptr<IFxnCliServiceUtils> FSvcUtils;
    std::shared_ptr<IFxnCliServiceTemplateHtmlTagList> FTemplateHtmlTags;
    // The piece being added to stays text until another one is added to; the others are kept as
    // UTF-8, which holds most HTML in half the memory.
    void closeOpenPiece();
    double FDefaultFontSize = 10;
    QString FHtmlCurrentPiece;
    QString FOpenPieceKey, FOpenPieceText;
    QHash<QString, QByteArray> FHtmlPieces;
};

}  // namespace fxn
