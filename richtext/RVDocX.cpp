/*
 * Writes a document as a DOCX package: XML parts are built one after another in a shared buffer
 * and added as entries of a ZIP. saveToStream sets the order. Headers, footers and body come
 * before the relationships, notes and content types, because writing text fills the shared saving
 * data with the links, pictures, notes and flags those later parts are made from. The public
 * functions turn exceptions into a false result, and the variants that take a file name replace
 * the target only when the whole save succeeded.
 */
#include "richtext/RVDocX.h"
#include "platform/files/SaveFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>
#include <algorithm>
#include <map>

#include "platform/graphics/Picture.h"
#include "richtext/RVDocXBody.h"
#include "richtext/RVDocXStyles.h"
#include "richtext/RVHFCopies.h"
#include "richtext/RVRTF.h"
#include "richtext/RVNumbering.h"
#include "richtext/RVRTFSave.h"

namespace fxn {

const char* const RVDocXDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

namespace {

// The map compares prefixes by content, not by pointer. A prefix missing from it makes at() throw,
// so a prefix added to the lists in RVDocXNamespaces needs an entry here too.
const char* namespaceUri(const char* prefix) {
    static const std::map<QByteArray, const char*> uris = {
        {"w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
        {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
        {"m", "http://schemas.openxmlformats.org/officeDocument/2006/math"},
        {"mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
        {"ve", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
        {"o", "urn:schemas-microsoft-com:office:office"},
        {"v", "urn:schemas-microsoft-com:vml"},
        {"w10", "urn:schemas-microsoft-com:office:word"},
        {"wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"},
        {"w14", "http://schemas.microsoft.com/office/word/2010/wordml"},
        {"wne", "http://schemas.microsoft.com/office/word/2006/wordml"},
        {"wp14", "http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing"},
        {"wps", "http://schemas.microsoft.com/office/word/2010/wordprocessingShape"},
        {"cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties"},
        {"dc", "http://purl.org/dc/elements/1.1/"},
    };
    return uris.at(prefix);
}

const char* const relTypeBase =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const char* const relationshipsRoot =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";

// An empty target stands for the type's own file, so type "styles" gives styles.xml. The id and
// target go into the markup as they are, so callers escape them first.
QByteArray relationship(const QByteArray& id, const char* type, const QByteArray& target,
                        bool external = false) {
    QByteArray r = "<Relationship Id=\"" + id + "\" Type=\"" + relTypeBase + type + "\" Target=\"" +
                   (target.isEmpty() ? QByteArray(type) + ".xml" : target) + '"';
    // Marks a target outside the package, as hyperlinks are; without it a reader would look for
    // the address among the package's parts.
    if (external) r += " TargetMode=\"External\"";
    return r + "/>";
}

// One option decides both the author, title and comments in the core properties and the zoom and
// page settings.
bool hasDocParameters(TRVDocument& doc) {
    return doc.RootProperties.RTFOptions.Has(rvrtfSaveDocParameters);
}

// Core properties; false when there is nothing to write.
bool coreProperties(TRVDocument& doc, QByteArray& out) {
    const TRVDocParameters& p = doc.RootProperties.DocParameters;
    const QByteArray extra = OOXMLExtraCode(doc, rv_docxs_CoreProperties, nullptr, -1, -1);
    const bool props =
        hasDocParameters(doc) && !(p.Author.isEmpty() && p.Title.isEmpty() && p.Comments.isEmpty());
    // Returns before anything is appended: the caller adds no entry in this case, and the next
    // part is built in the same buffer.
    if (!props && extra.isEmpty()) return false;
    out += RVDocXDeclaration;
    out += "<cp:coreProperties " + RVDocXNamespaces(rvdxrCore) + '>';
    if (!props) return out += extra + "</cp:coreProperties>", true;
    if (!p.Author.isEmpty()) out += "<dc:creator>" + MakeOOXMLText(p.Author) + "</dc:creator>";
    if (!p.Title.isEmpty()) out += "<dc:title>" + MakeOOXMLText(p.Title) + "</dc:title>";
    if (!p.Comments.isEmpty()) {
        QString c = p.Comments;
        // Brings mixed line ends to CR LF. Pairs are reduced to LF first; otherwise the CR
        // replacement would turn one CR LF into two line ends.
        c.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        c.replace(u'\r', u'\n');
        c.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        // Office strings read _xHHHH_ as an escaped character, so a literal "_x" has its
        // underscore escaped. The text "_x0041_" is written as "_x005f_x0041_" and reads back
        // unchanged instead of as "A".
        c.replace(QLatin1String("_x"), QLatin1String("_x005f_x"));
        // Line ends stay; every other control character is left out.
        QByteArray t;
        const QStringList lines = c.split(QLatin1String("\r\n"));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i) t += "\r\n";
            t += MakeOOXMLText(lines[i]);
        }
        out += "<dc:description>" + t + "</dc:description>";
    }
    out += extra + "</cp:coreProperties>";
    return true;
}

// The zoom and page options depend on the document-parameters option, while the background switch,
// the handler's markup and the compatibility setting are written regardless of it.
void settings(TRVDocument& doc, bool saveBackground, QByteArray& out) {
    out += RVDocXDeclaration;
    out += "<w:settings " + RVDocXNamespaces(rvdxrSettings) + '>';
    if (hasDocParameters(doc)) {
        const TRVDocParameters& p = doc.RootProperties.DocParameters;
        out += "<w:zoom";
        // Only the two fitting modes have a w:val; any other mode is described by the percentage
        // alone.
        if (p.ZoomMode == rvzmFullPage)
            out += " w:val=\"fullPage\"";
        else if (p.ZoomMode == rvzmPageWidth)
            out += " w:val=\"bestFit\"";
        out += " w:percent=\"" + QByteArray::number(p.ZoomPercent) + "\"/>";
        if (p.MirrorMargins) out += "<w:mirrorMargins/>";
        // Word uses the even-page headers and footers only when this element is present.
        if (p.FacingPages) out += "<w:evenAndOddHeaders/>";
    }
    // Without this element Word does not show the page background stored in the main part.
    if (saveBackground) out += "<w:displayBackgroundShape/>";
    out += OOXMLExtraCode(doc, rv_docxs_Settings, nullptr, -1, -1);
    // Without a compatibility mode in the settings, Word opens the file in its compatibility mode
    // for older documents.
    out +=
        "<w:compat><w:compatSetting w:name=\"compatibilityMode\" "
        "w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/></w:compat>";
    out += "</w:settings>";
}

// Slots alternate header and footer, in the order of the names in RVDocXHeaderFooterName: 0 and 1
// are the default pair, 2 and 3 the first page, 4 and 5 the even pages.
bool isHeaderSlot(int k) {
    return k % 2 == 0;
}

// Writes the relationships of one part. Ids are local to a part, so each part lists its own links
// and pictures, and the ids here must equal those its XML refers to, such as the rIdHF numbers
// that saveToStream puts into the section properties.
void partRelationships(TRVDocXSavingData& sd, TRVDocXPart part, bool hasStyles, bool percentURL,
                       QByteArray& out) {
    out += RVDocXDeclaration;
    out += relationshipsRoot;
    if (part == rvdocxpMain) {
        out += relationship("rIdFT", "fontTable", {});
        out += relationship("rIdSt", "styles", {});
        for (int k = 0; k < 6; ++k)
            if (sd.HeaderFooterWritten[size_t(k)])
                out += relationship("rIdHF" + QByteArray::number(k),
                                    isHeaderSlot(k) ? "header" : "footer",
                                    QByteArray(RVDocXHeaderFooterName(k)) + ".xml");
        if (sd.FootnoteIndex > 0) out += relationship("rIdFn", "footnotes", {});
        if (sd.EndnoteIndex > 0) out += relationship("rIdEn", "endnotes", {});
        // hasStyles stands for list styles here: it adds the numbering part, while the styles part
        // above is linked unconditionally.
        if (hasStyles) out += relationship("rIdNm", "numbering", {});
        out += relationship("rIdSet", "settings", {});
    }
    // Asked before Catalogs, which would create an empty catalog for a part that has none.
    if (sd.HasCatalog(part)) {
        TRVDocXRelationCatalog& c = sd.Catalogs(part);
        if (c.Hyperlinks)
            for (qsizetype k = 0; k < c.Hyperlinks->size(); ++k)
                out += relationship("hrId" + QByteArray::number(k + 1), "hyperlink",
                                    MakeOOXMLURL(c.Hyperlinks->at(k), percentURL), true);
        if (c.Images)
            for (qsizetype k = 0; k < c.Images->size(); ++k)
                out += relationship("prId" + QByteArray::number(k + 1), "image",
                                    "media/" + MakeOOXMLAttrText(c.Images->at(k)));
    }
    out += "</Relationships>";
}

// The footnotes or endnotes part: the two separator notes, then the collected notes.
void notesPart(TRVDocXSavingData& sd, bool foot, QByteArray& out) {
    const QByteArray tag = foot ? "w:footnote" : "w:endnote";
    out += RVDocXDeclaration;
    out += "<" + tag + "s " + RVDocXNamespaces(rvdxrNotes) + '>';
    // The separators take the ids -1 and 0, so the collected notes must not use these.
    const char* const kinds[][2] = {{"separator", "-1"}, {"continuationSeparator", "0"}};
    for (const auto& k : kinds)
        out += "<" + tag + " w:type=\"" + k[0] + "\" w:id=\"" + k[1] +
               "\"><w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>"
               "</w:pPr><w:r><w:" +
               k[0] + "/></w:r></w:p></" + tag + '>';
    // The notes were turned into XML while the text was written, so they are inserted as they
    // stand.
    out += foot ? sd.FootnotesStream : sd.EndnotesStream;
    out += "</" + tag + "s>";
}

// Lists the type of each kind of file in the package. It reads the catalogs and flags of the whole
// save, so it has to run after the other parts. The conditions on the overrides repeat those under
// which saveToStream adds the parts, and the two must change together.
void contentTypes(TRVDocXSavingData& sd, bool hasCore, bool hasLists, QByteArray& out) {
    out += RVDocXDeclaration;
    out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
    out +=
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    // Picture defaults: extension and subtype of every media name, sorted, without duplicates.
    QStringList media;
    QSet<QString> seen;
    auto addMedia = [&](const QString& ext, const QString& subtype) {
        const QString e = ext + u'=' + subtype;
        // Compared in lower case, since package extensions ignore case: "PNG" and "png" give one
        // entry, in the spelling met first.
        if (!seen.contains(e.toLower())) {
            seen.insert(e.toLower());
            media << e;
        }
    };
    for (int p = 0; p < RVDocXPartCount; ++p) {
        if (!sd.HasCatalog(TRVDocXPart(p)) || !sd.Catalogs(TRVDocXPart(p)).Images) continue;
        for (const QString& name : *sd.Catalogs(TRVDocXPart(p)).Images) {
            const qsizetype dot = name.lastIndexOf(u'.');
            const QString ext = dot < 0 ? QString() : name.mid(dot + 1);
            const QString low = ext.toLower();
            addMedia(ext, low == QLatin1String("emf")   ? QStringLiteral("x-emf")
                          : low == QLatin1String("wmf") ? QStringLiteral("x-wmf")
                          : low == QLatin1String("ico") ? QStringLiteral("x-icon")
                                                        : ext);
        }
    }
    // These flags add a type even when no catalog name has shown the extension. A type already
    // listed is dropped by addMedia.
    if (sd.HasBitmaps) addMedia(QStringLiteral("bmp"), QStringLiteral("bmp"));
    if (sd.HasIcons) addMedia(QStringLiteral("ico"), QStringLiteral("x-icon"));
    if (sd.HasPng) addMedia(QStringLiteral("png"), QStringLiteral("png"));
    // Sorting makes the order of the entries independent of the order in which the pictures were
    // met.
    std::sort(media.begin(), media.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (const QString& m : media) {
        const qsizetype eq = m.indexOf(u'=');
        out += "<Default Extension=\"" + MakeOOXMLAttrText(m.left(eq)) + "\" ContentType=\"image/" +
               MakeOOXMLAttrText(m.mid(eq + 1)) + "\"/>";
    }
    // Parts share the xml extension, whose default type is plain XML, so each WordprocessingML
    // part needs an override with its own type.
    auto over = [&](const char* part, const char* type) {
        out += QByteArray("<Override PartName=\"/") + part +
               ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
               "wordprocessingml." +
               type + "+xml\"/>";
    };
    over("word/document", "document.main");
    if (sd.FootnoteIndex > 0) over("word/footnotes", "footnotes");
    if (sd.EndnoteIndex > 0) over("word/endnotes", "endnotes");
    over("word/styles", "styles");
    over("word/fontTable", "fontTable");
    if (hasLists) over("word/numbering", "numbering");
    for (int k = 0; k < 6; ++k)
        if (sd.HeaderFooterWritten[size_t(k)])
            over((QByteArray("word/") + RVDocXHeaderFooterName(k)).constData(),
                 isHeaderSlot(k) ? "header" : "footer");
    over("word/settings", "settings");
    if (hasCore)
        out +=
            "<Override PartName=\"/docProps/core.xml\" "
            "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>";
    out += "</Types>";
}

// parts: the items to write, the document's own when none.
bool saveToStream(TRVDocument& doc, const TRVDocXParts* parts, QIODevice& stream,
                  bool selectionOnly, const TRVRTFHeaderFooters* bands) {
    TRVZipPacker zip;
    zip.CreateZipInStream(&stream);
    TRVDocXSavingData sd(&zip);
    QByteArray part;
    // A failed entry throws and so abandons the whole save; a successful one leaves the buffer
    // empty for the next part.
    auto add = [&](const QByteArray& name) {
        if (!zip.Add(name, part)) throw ERichViewError(QStringLiteral("Error writing DocX"));
        part.clear();
    };
    // The style is used without a further null test below, for instance when the list restarts are
    // built. No entry has been added yet at this point.
    if (!doc.GetRVStyle()) return false;
    const TRVDataRootProperties& root = doc.RootProperties;
    const bool percentURL = false;  // the model has no percent-encoded-target option
    // Wraps the document as a single part, so the code below handles both cases alike. It lives as
    // long as the function because parts may point to it.
    const TRVDocXParts whole{1, [&](size_t, bool, const auto& f) { f(doc); }};
    // List markers and sequence numbers are refreshed only for the document's own items; for lent
    // parts nothing is renumbered here.
    if (!parts) {
        RVUpdateListMarkers(doc);
        RVUpdateSeqNumbers(doc);
        parts = &whole;
    }
    const bool hasCore = coreProperties(doc, part);
    if (hasCore) add("docProps/core.xml");
    const TColor color = root.Color;
    // clNone and clWindow both count as having no page colour, so neither turns the background on.
    settings(doc, color != clNone && color != clWindow, part);
    add("word/settings.xml");
    const TRVStyle* st = doc.GetRVStyle();
    // This one flag decides the numbering part, its relationship and its content type, which keeps
    // the three in agreement.
    const bool hasLists = st && !st->ListStyles.empty();
    // One restart count per list (none without lists); made over every document below.
    MakeRTFTables(doc, nullptr, sd.ListOverrideOffsetsList1, false, {});
    {
        // Bands given by the caller replace the document's own header and footer entirely. Entries
        // may be null, so the test below looks for at least one real document.
        const std::vector<TCustomRVData*> bandDocs =
            bands ? bands->List()
                  : std::vector<TCustomRVData*>{root.Header.get(), root.Footer.get()};
        const bool hf = root.RTFOptions.Has(rvrtfSaveHeaderFooter) && !selectionOnly &&
                        std::any_of(bandDocs.begin(), bandDocs.end(), [](auto* d) { return d; });
        TRVHFCopies copies(doc);
        std::vector<TCustomRVData*> docs;
        if (hf) {
            copies.Prepare(bandDocs);
            // A slot without a document is kept as null, and both loops below skip it.
            for (int k = 0; k < 6; ++k) docs.push_back(copies.Slot(k));
        }
        if (hasLists) {
            // The restarts of every document: the parts read once for them, unless the lender
            // gathered them.
            TRVDocXListRestarts restarts(*st);
            // Headers and footers are added before the body, the same order in which their text is
            // written further down.
            for (TCustomRVData* d : docs)
                if (d) restarts.Add(*d);
            if (parts->Restarts)
                restarts.Add(*parts->Restarts);
            else
                for (size_t k = 0; k < parts->Count; ++k)
                    parts->With(k, false, [&](TCustomRVData& items) { restarts.Add(items); });
            // Set before any text is written, so that headers, footers and body all work with the
            // final restart data.
            sd.ListOverrideOffsetsList1 = restarts.Instances();
            SaveOOXMLListTable(doc, part, sd, restarts);
            add("word/numbering.xml");
        }
        for (int k = 0; k < 6 && hf; ++k) {
            TCustomRVData* d = copies.Slot(k);
            if (!d) continue;
            // Links and pictures are filed under the current part, so it is set before the text is
            // written. The six header and footer parts must follow rvdocxpHeader without a gap, in
            // slot order.
            sd.CurPart = TRVDocXPart(rvdocxpHeader + k);
            SaveOOXMLDocumentToStream(*d, part, sd, true, false, false);
            const QByteArray name = RVDocXHeaderFooterName(k);
            add("word/" + name + ".xml");
            if (sd.HasCatalog(sd.CurPart)) {
                partRelationships(sd, sd.CurPart, hasLists, percentURL, part);
                add("word/_rels/" + name + ".xml.rels");
            }
            // Read later by partRelationships and contentTypes, which list only the slots marked
            // here.
            sd.HeaderFooterWritten[size_t(k)] = true;
            static const char* const types[] = {"default", "default", "first",
                                                "first",   "even",    "even"};
            // The references are gathered before the main part is written, because they belong to
            // its section properties. Slot 3 gives a footerReference of type "first" with the id
            // rIdHF3.
            sd.SectProps +=
                QByteArray(isHeaderSlot(k) ? "<w:headerReference" : "<w:footerReference") +
                " w:type=\"" + types[k] + "\" r:id=\"rIdHF" + QByteArray::number(k) + "\"/>";
        }
    }
    // Set back after the headers and footers; otherwise the links and pictures of the body would
    // be filed under the last of them.
    sd.CurPart = rvdocxpMain;
    TRVDataRootEvents& events = doc.RootEvents;
    events.DoProgress(rvloDocXWrite, rvpstgStarting, 0);
    // Reports the end when the function is left, by a return or by an exception, so a handler that
    // saw the start also sees the end.
    struct ProgressEnd {
        TRVDataRootEvents& e;
        ~ProgressEnd() { e.DoProgress(rvloDocXWrite, rvpstgEnding, 100); }
    } progressEnd{events};
    // The main part goes through a temporary file when the package's stream lets an entry be
    // written in parts (pictures are entries of their own, written while the body is).
    QTemporaryFile spill;
    // The temporary file is opened only if the package can use it. If it can't be opened, the main
    // part is built in memory and added in one piece.
    if (zip.StreamsEntries() && spill.open()) sd.MainSpill = &spill;
    SaveOOXMLMainPartToStream(doc, *parts, part, sd, color);
    if (sd.MainSpill) {
        sd.MainSpill = nullptr;
        const auto failed = [] { return ERichViewError(QStringLiteral("Error writing DocX")); };
        // The buffer still holds the end of the body, which is appended before the file is
        // rewound. The entry begins only now, since pictures were being added as entries of their
        // own until the body was complete.
        if (spill.write(part) != part.size() || !spill.flush() || !spill.seek(0) ||
            !zip.Begin("word/document.xml"))
            throw failed();
        // Empties the buffer without add(), as the font table is the next part built in it.
        part = QByteArray();
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        // Copies in pieces of 1 MiB, so memory use does not grow with the body. A body of 2.5 MiB
        // takes three filled reads and a fourth that returns 0 and ends the loop; a negative count
        // is a read error.
        for (;;) {
            const qint64 n = spill.read(chunk.data(), chunk.size());
            if (n < 0 || !zip.Write(chunk.constData(), n)) throw failed();
            if (n == 0) break;
        }
        if (!zip.End()) throw failed();
        spill.close();
    } else {
        add("word/document.xml");
    }
    SaveOOXMLFontTableToStream(doc, part);
    add("word/fontTable.xml");
    SaveOOXMLStylesToStream(doc, part);
    add("word/styles.xml");
    // Comes after the body, whose links, pictures and notes decide what is listed.
    partRelationships(sd, rvdocxpMain, hasLists, percentURL, part);
    add("word/_rels/document.xml.rels");
    // Pictures used as list markers belong to the numbering part, which then needs relationships
    // of its own.
    if (sd.HasNumPics) {
        partRelationships(sd, rvdocxpNumbering, hasLists, percentURL, part);
        add("word/_rels/numbering.xml.rels");
    }
    for (const bool foot : {true, false}) {
        // An index still at 0 means that no such note was met. The same test guards the
        // relationship and the content type, so all three are left out together.
        if ((foot ? sd.FootnoteIndex : sd.EndnoteIndex) == 0) continue;
        notesPart(sd, foot, part);
        add(foot ? "word/footnotes.xml" : "word/endnotes.xml");
        const TRVDocXPart np = foot ? rvdocxpFootnotes : rvdocxpEndnotes;
        if (sd.HasCatalog(np)) {
            partRelationships(sd, np, hasLists, percentURL, part);
            add(foot ? "word/_rels/footnotes.xml.rels" : "word/_rels/endnotes.xml.rels");
        }
    }
    // The package's own relationships: a reader starts here to find the main part, and the core
    // properties if they were written.
    part += RVDocXDeclaration;
    part += relationshipsRoot;
    part += relationship("rId1", "officeDocument", "word/document.xml");
    if (hasCore)
        part +=
            "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
            "relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>";
    part += "</Relationships>";
    add("_rels/.rels");
    contentTypes(sd, hasCore, hasLists, part);
    add("[Content_Types].xml");
    // Closing completes the ZIP, so its result decides whether the save succeeded.
    return zip.Close();
}

}  // namespace

// Returns the link's number counted from 1, which partRelationships turns into its id. A repeated
// target gets a number of its own. The list is created with the first link, so a null list means
// none.
int TRVDocXRelationCatalog::AddHyperlink(const QString& target) {
    if (!Hyperlinks) Hyperlinks = std::make_unique<QStringList>();
    Hyperlinks->append(target);
    return int(Hyperlinks->size());
}

// Creates the catalog on first use. Code that only wants to look asks HasCatalog first, or the
// part would gain an empty relationships file.
TRVDocXRelationCatalog& TRVDocXSavingData::Catalogs(TRVDocXPart part) {
    auto& c = FCatalogs[part];
    if (!c) c = std::make_unique<TRVDocXRelationCatalog>();
    return *c;
}

// The lists are picked by the value of root, so their order must match the TRVDocXRoot
// enumeration.
QByteArray RVDocXNamespaces(TRVDocXRoot root) {
    static const std::vector<const char*> lists[] = {
        {"o", "r", "m", "v", "wp", "w10", "w", "wp14", "w14", "wne", "wps", "mc"},
        {"ve", "o", "r", "m", "v", "wp", "w10", "w", "wne"},
        {"r", "w"},
        {"o", "r", "m", "v", "w10", "w"},
        {"cp", "dc"},
    };
    QByteArray r;
    for (const char* p : lists[root]) {
        if (!r.isEmpty()) r += ' ';
        r += QByteArray("xmlns:") + p + "=\"" + namespaceUri(p) + '"';
    }
    // Lets readers that don't know wp14 skip its markup. The attribute needs both mc and wp14
    // declared, as the first list does.
    if (root == rvdxrDocument) r += " mc:Ignorable=\"wp14\"";
    return r;
}

// The file goes to word/media, and partRelationships refers to it as media/ plus the same name,
// relative to the word folder.
void TRVDocXSavingData::AddGraphic(const QByteArray& bytes, const QByteArray& name) {
    if (!FZip || !FZip->Add("word/media/" + name, bytes))
        throw ERichViewError(QStringLiteral("Error while saving image to DocX"));
}

// Bitmaps and icons are stored as PNG when the conversion works. If it gives nothing, the original
// bytes are kept with the extension of their own format, so callers must use the returned
// extension and not assume png.
void RVDocXPictureForSaving(const TRVGraphicObject& g, QByteArray& bytes, QByteArray& ext) {
    using graphics::PictureFormat;
    const PictureFormat f = g.Format();
    bytes = g.Data();
    if (f == PictureFormat::Bmp || f == PictureFormat::Ico) {
        const QByteArray png = graphics::Convert(bytes, PictureFormat::Png);
        if (!png.isEmpty()) {
            bytes = png;
            ext = "png";
            return;
        }
    }
    switch (f) {
        case PictureFormat::Tiff:
            ext = "tif";
            break;
        case PictureFormat::Unknown:
            ext = "bin";
            break;
        default:
            ext = graphics::FormatExtension(f).toLatin1();
    }
}

// Gives the name without folder or extension, which callers add. A slot outside 0 to 5 gives
// "header".
const char* RVDocXHeaderFooterName(int slot) {
    static const char* const names[] = {"header",          "footer",          "headerFirstPage",
                                        "footerFirstPage", "headerEvenPages", "footerEvenPages"};
    return slot >= 0 && slot < 6 ? names[slot] : "header";
}

bool SaveDocXToStream(TRVDocument& doc, QIODevice& stream, bool selectionOnly,
                      const TRVRTFHeaderFooters* bands) {
    // The headless model has no selection: a selection save writes the whole document without
    // headers and footers.
    try {
        return saveToStream(doc, nullptr, stream, selectionOnly, bands);
    } catch (const std::exception&) {
        // The stream may already hold part of a package at this point, so its content is not
        // usable after a false result.
        return false;
    }
}

bool SaveDocXToStream(TRVDocument& doc, const TRVDocXParts& parts, QIODevice& stream,
                      const TRVRTFHeaderFooters* bands) {
    try {
        // Lent parts are never a selection, so headers and footers are written whenever the
        // options ask for them.
        return saveToStream(doc, &parts, stream, false, bands);
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed save
// leaves an existing file as it was.
bool saveFile(const QString& fileName, const std::function<bool(QIODevice&)>& save) {
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (!save(f)) {
        f.cancelWriting();
        return false;
    }
    return files::CommitSaveFile(f);
}

}  // namespace

bool SaveDocX(TRVDocument& doc, const QString& fileName, bool selectionOnly,
              const TRVRTFHeaderFooters* bands) {
    return saveFile(fileName,
                    [&](QIODevice& f) { return SaveDocXToStream(doc, f, selectionOnly, bands); });
}

bool SaveDocX(TRVDocument& doc, const TRVDocXParts& parts, const QString& fileName,
              const TRVRTFHeaderFooters* bands) {
    return saveFile(fileName, [&](QIODevice& f) { return SaveDocXToStream(doc, parts, f, bands); });
}

}  // namespace fxn
