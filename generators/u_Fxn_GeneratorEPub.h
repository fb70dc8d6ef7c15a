// The e-book builds: ePub and Kindle. Both run the HTML export as XHTML (anchors with "id", the
// non-breaking space as a character), write the cover picture as JPEG after the template's
// scripts, then build the book: the ePub build packs the files it wrote into the ".epub"
// ("mimetype" first and stored), the Kindle build runs the Kindle generator on "content.opf".
// The intermediate files are deleted after.
#pragma once

#include "generators/u_Fxn_GeneratorBaseScriptHtml.h"

namespace fxn {

class IFxnCliOptionsSettings;
class IFxnCliServiceGraphics;
class IFxnCliServiceLocalization;

class TFxnGeneratorEPub : public TFxnGeneratorBaseScriptHtml {
public:
    TFxnGeneratorEPub();
    ~TFxnGeneratorEPub() override;
    QString Kind() const override { return QStringLiteral("epub"); }
    TFxnGeneratorFamily Family() const override { return gfEPub; }
    static void AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList);

    // The pages, the style sheet and the library folder go below "OEBPS/".
    QString GetHtmlExportPath() override;
    // An anchor's first " name=" becomes " id=" (XHTML has no anchor names) and a link to a
    // topic's web page leads to its book page; other start tags
    // have their presentational attributes (alignment, widths, colours, spacing) moved into
    // their style, as the pages' HTML5 wants.
    void AddHtmlPiece(const QString& aKey, const QString& aText) override;

    // The file name of the cover's copy in the library folder: the item's caption made safe,
    // with the item's extension when that is "jpg" or "jpeg", else ".jpg" (the copy is a JPEG).
    static QString CoverCopyName(const QString& aCaption, const QString& anExtension);

protected:
    bool DoBeforeCompile() override;
    bool DoAfterCompile() override;
    void BeforeHtmlParse() override;
    // Builds the book from what the build wrote: packed under the temporary name beside it and
    // renamed over the old book when complete.
    virtual bool PackageFiles();
    // The temporary name of a book while it is packed (".<name>.fxn-part" beside it).
    static QString PartFileName(const QString& aBook);
    // Removes the temporary files a packing of the book leaves when it is stopped.
    static void RemovePartFiles(const QString& aBook);

private:
    void writeCover();
    void writeGeneratedFile(const QString& aPath, const QByteArray& aBytes);

    std::shared_ptr<IFxnCliServiceGraphics> FSvcGraphics;
};

class TFxnGeneratorMobi : public TFxnGeneratorEPub {
public:
    TFxnGeneratorMobi();
    QString Kind() const override { return QStringLiteral("mobi"); }
    static void AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList);

    // The book's files lie at the top of the output folder, "content.opf" among them.
    QString GetHtmlExportPath() override;

    // The Kindle generator's arguments: the package document, "-o" and the book's file name,
    // the compression option of the stored "MobiCompressionLvl" text ("-c0", "-c1", "-c2") and
    // "-locale" with the interface language's code ("de", "es", "fr", else "en").
    static QStringList KindleGenArguments(const QString& anOutputPath, const QString& aFileName,
                                          const QString& aCompression, int aLangId);

    // The longest a Kindle generator run may take.
    static constexpr int KindleGenTimeLimitMs = 30 * 60 * 1000;

protected:
    bool PackageFiles() override;
    // The Kindle generator set in the options; the interface language's id (9, English, when
    // none is set).
    virtual QString GetKindleGenPath();
    virtual int GetActiveLangId();

private:
    IFxnCliOptionsSettings* FOptionsSettings = nullptr;
    IFxnCliServiceLocalization* FSvcLocalization = nullptr;
};

}  // namespace fxn
