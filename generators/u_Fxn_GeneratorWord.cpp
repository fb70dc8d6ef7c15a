#include "generators/u_Fxn_GeneratorWord.h"

#include <cerrno>

#include "generators/u_Fxn_OutputGuard.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.OutputNames.h"
#include "data/client/Fxn.Data.Projects.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_RVItems.h"
#include <QBuffer>
#include <algorithm>

#include "richtext/RVDocX.h"
#include "richtext/RVFStream.h"
#include "richtext/RVRTF.h"
#include "richtext/view/RVReportHelper.h"

namespace fxn {

void TFxnGeneratorWord::AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList) {
    TFxnGeneratorBaseReport::AddCustomVariables(aVariableList);
    const auto add = [&](const char* anId, const char* aName, const char* aDescription) {
        TFxnTemplateVariableInfo v;
        v.id = QString::fromLatin1(anId);
        v.kind = QStringLiteral("bool");
        v.default_ = QStringLiteral("0");
        v.name = FxnTr(aName);
        v.description = FxnTr(aDescription);
        aVariableList.push_back(v);
    };
    add("CountersAsText", "Counters as text", "Generate text for counter items instead of fields.");
    add("GenerateRTFFormat", "Generate RTF format",
        "Generate an RTF file instead of a DocX file when the output file is named neither .rtf "
        "nor .docx (it is named .rtf by default then). The RTF format is heavier but more "
        "compatible. Some formatting might be lost.");
}

void TFxnGeneratorWord::DoOnPartLaidOut(TRVDocument& aItems) {
    if (FRestarts) FRestarts->Add(aItems);
}

bool TFxnGeneratorWord::DoFinishReport() {
    if (!TFxnGeneratorBaseReport::DoFinishReport()) return false;
    Log(QStringLiteral("Building Word report") + QStringLiteral("..."), ltInfo);
    const TRVStyle* style = FRVReport->RichView().GetRVStyle();
    FRestarts = style ? std::make_unique<TRVDocXListRestarts>(*style) : nullptr;
    Paginate(QStringLiteral("Building page"));
    if (!SettingBool(QStringLiteral("HideToc"), false)) UpdatePageNumbers();
    // The output file's name decides the format; the setting only where it names neither.
    const bool rtf = TFxnOutputNameLogic::WordWritesRtf(
        FileName(), SettingBool(QStringLiteral("GenerateRTFFormat"), false));
    if (rtf) UnpackParts();
    // The pages have given the contents their numbers; the file is written from the document
    // (its checkpoints' records served the pages only).
    FRVReport->Release();
    FCheckpointList.clear();
    FCheckpointList.shrink_to_fit();
    Log(QStringLiteral("Generating Word file"), ltInfo);

    TRVDocument& doc = FRVReport->RichView();
    TRVDataRootProperties& root = doc.RootProperties;
    const TRVRTFOptions options = root.RTFOptions;
    const TRVDocParameters parameters = root.DocParameters;
    struct Restore {
        TRVDocument& doc;
        TRVRTFOptions options;
        TRVDocParameters parameters;
        ~Restore() {
            doc.RootEvents.OnProgress = nullptr;
            doc.RootProperties.RTFOptions = options;
            doc.RootProperties.DocParameters = parameters;
        }
    } restore{doc, options, parameters};
    doc.RootEvents.OnProgress = [this](TRVLongOperation, TRVProgressStage stage, int percent) {
        DoOnRvProgress(int(stage), percent);
    };
    root.RTFOptions.Include(rvrtfSaveHeaderFooter);
    root.RTFOptions.Include(rvrtfSaveDocParameters);
    // Each Unicode character with its code page twin (\uc1): readers that forget \uc0 at
    // \pard or \plain (pandoc) would otherwise swallow the character after it.
    root.RTFOptions.Include(rvrtfDuplicateUnicode);
    const TFxnReportPageGeometry g = PageGeometry();
    root.DocParameters.TitlePage = !g.HeaderFirstPageSame;
    root.DocParameters.FacingPages = !g.HeaderEvenPagesSame;
    bool compress = true;
    if (TmodDataConnection* c = Connection())
        compress = c->ProjectsMeta().GetItemMetaBoolValue(
            c->Projects().GetProjectId(), QStringLiteral("CompressIncludedPics"), true);
    if (compress)
        root.RTFOptions.Include(rvrtfPNGInsteadOfBitmap);
    else
        root.RTFOptions.Exclude(rvrtfPNGInsteadOfBitmap);

    // The bands of the template: the default ones, and the first-page and even-pages ones where
    // the template gives them their own content.
    // The writers take bands in the report's style sheet: each is copied into a document of it,
    // its styles merged.
    std::vector<std::unique_ptr<TRVDocument>> shared;
    TRVRTFHeaderFooters bands;
    const auto band = [&](bool isHeader, int aWhich) -> TCustomRVData* {
        TRVEditor* e = BandFor(isHeader, aWhich);
        if ((aWhich != 0 && e == BandFor(isHeader, 0)) || e->Document().ItemCount() == 0)
            return nullptr;
        TRVDocument& source = e->Document();
        const TRVFOptions stored = source.RootProperties.RVFOptions;
        source.RootProperties.RVFOptions.Include(rvfoSaveTextStyles);
        source.RootProperties.RVFOptions.Include(rvfoSaveParaStyles);
        QByteArray bytes = SaveRVFToBytes(source);
        source.RootProperties.RVFOptions = stored;
        shared.push_back(std::make_unique<TRVDocument>(doc.GetRVStyle()));
        TRVDocument& copy = *shared.back();
        copy.RootProperties.UseStyleTemplates = false;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        InsertRVFFromStream(copy, buffer, 0);
        return &copy;
    };
    bands.Header = band(true, 0);
    bands.Footer = band(false, 0);
    bands.FirstPageHeader = band(true, 1);
    bands.FirstPageFooter = band(false, 1);
    bands.EvenPagesHeader = band(true, 2);
    bands.EvenPagesFooter = band(false, 2);

    // Each part is lent as a document of the assembled one's events and, as the assembled one,
    // a report's (the items it holds announce their topics while they are written). A part is
    // freed once written: the document empties as the file grows.
    const TRVDocXParts parts{Parts().size(),
                             [&](size_t k, bool last, const auto& f) {
                                 WithPart(
                                     k, false,
                                     [&](TRVReportHelper& h) {
                                         TRVDocument& items = h.RichView();
                                         items.RootEvents = doc.RootEvents;
                                         struct Report {
                                             TRVDocument& d;
                                             ~Report() { FxnSetReportDocument(&d, false); }
                                         } report{items};
                                         FxnSetReportDocument(&items, true);
                                         f(items);
                                     },
                                     !last);
                             },
                             FRestarts.get()};
    struct Emptied {
        TRVDocument& doc;
        ~Emptied() {
            doc.Items.erase(std::remove(doc.Items.begin(), doc.Items.end(), nullptr),
                            doc.Items.end());
        }
    } emptied{doc};
    errno = 0;
    const bool saved = rtf         ? RVSaveRTF(doc, FileName(), &bands)
                       : InParts() ? SaveDocX(doc, parts, FileName(), &bands)
                                   : SaveDocX(doc, FileName(), false, &bands);
    const int error = errno;
    if (!saved)
        Log(QStringLiteral("An error occurred while generating the Word documentation: %1.")
                .arg(TFxnOutputGuard::WriteFailure(FileName(), error)),
            ltError);
    return saved;
}

}  // namespace fxn
