// Archiving output: output intent, metadata and the document's PDF/A-1 additions.
#include "pdf/PdfA1.h"

#include <cmath>

#include "pdf/PdfDocument.h"

namespace fxn {

// Builds the parts an archiving PDF needs as plain bytes: an ICC profile put together in memory
// and an XMP packet, plus the catalog entries that carry them. AddPdfA1 hangs the output intent,
// an empty metadata stream and an empty structure tree on the catalog. WriteMetaData later fills
// that stream from the document information, so it must run after AddPdfA1 and once the
// information values are final.
const char* const kPdfProducer = "Folionix 7 PDF writer";

namespace {

// Most significant byte first, as ICC data requires, whatever the byte order of the machine:
// 0x02100000 is appended as 02 10 00 00.
void Put32(QByteArray& b, uint32_t v) {
    for (int k = 3; k >= 0; --k) b.append(char((v >> (8 * k)) & 0xFF));
}
void Put16(QByteArray& b, uint16_t v) {
    b.append(char(v >> 8)).append(char(v & 0xFF));
}
// An s15Fixed16 number.
void PutFixed(QByteArray& b, double v) {
    // The signed cast comes first so that a negative value keeps its two's complement bits. For
    // example 0.9642 * 65536 rounds to 63190, stored as 0000F6D6.
    Put32(b, uint32_t(int32_t(std::lround(v * 65536.0))));
}

// Signature, four reserved zero bytes and three numbers make 20 bytes, so these tags need no
// padding in the body.
QByteArray XyzTag(double x, double y, double z) {
    QByteArray t = "XYZ ";
    Put32(t, 0);
    PutFixed(t, x);
    PutFixed(t, y);
    PutFixed(t, z);
    return t;
}

// Escapes the markup characters before encoding, so a title such as "A & B" cannot break the XML
// around it.
QByteArray Escape(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

}  // namespace

QByteArray PdfSRGBProfile() {
    // Tags: description, copyright, white point, the three colorants, one shared tone curve.
    QByteArray desc = "desc";
    Put32(desc, 0);
    const QByteArray name = "sRGB IEC61966-2.1";
    // The stored length counts the closing null byte, so the 17 characters of the name give 18.
    Put32(desc, uint32_t(name.size() + 1));
    desc.append(name).append('\0');
    Put32(desc, 0);  // no Unicode description
    Put32(desc, 0);
    Put16(desc, 0);  // no ScriptCode description
    desc.append('\0');
    // The Macintosh description has a fixed length of 67 bytes and must be present even when it is
    // unused; without it the tag would be too short.
    desc.append(QByteArray(67, '\0'));
    QByteArray cprt = "text";
    Put32(cprt, 0);
    cprt.append("No copyright, use freely").append('\0');
    QByteArray curve = "curv";
    Put32(curve, 0);
    const int points = 64;
    Put32(curve, points);
    for (int k = 0; k < points; ++k) {
        // Dividing by points - 1 makes the last sample exactly 1.0, so the curve runs from 0 to
        // 65535.
        const double v = double(k) / (points - 1);
        // The sRGB decoding formula, linear near black and a power curve above. Sample 2 is 2/63 =
        // 0.0317, still on the linear part, and gives 161; sample 3 is 0.0476 and takes the power
        // branch.
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        Put16(curve, uint16_t(std::lround(linear * 65535.0)));
    }
    struct Tag {
        const char* sig;
        QByteArray data;
    };
    // The colorants are relative to the D50 white of the header, not to the "wtpt" value: their X
    // parts add up to 0.9643 and their Y parts to 1.0.
    const Tag tags[] = {{"desc", desc},
                        {"cprt", cprt},
                        {"wtpt", XyzTag(0.9505, 1.0, 1.089)},
                        {"rXYZ", XyzTag(0.4361, 0.2225, 0.0139)},
                        {"gXYZ", XyzTag(0.3851, 0.7169, 0.0971)},
                        {"bXYZ", XyzTag(0.1431, 0.0606, 0.7141)},
                        {"rTRC", curve}};
    // Must equal the entries of tags plus the two shared ones, because the offsets below are
    // worked out from it before the table exists.
    const int count = 9;  // gTRC and bTRC share the red curve
    QByteArray table, body;
    uint32_t offset = 128 + 4 + 12 * count;
    uint32_t curveOffset = 0;
    // Padding goes in before the offset is taken, so each tag starts on a four-byte boundary while
    // its table entry keeps the unpadded size. "desc" lies at 240 and "cprt" at 348 with 33 bytes,
    // so "wtpt" moves from 381 to 384.
    for (const Tag& t : tags) {
        while (body.size() % 4) body.append('\0');
        const uint32_t at = offset + uint32_t(body.size());
        table.append(t.sig);
        Put32(table, at);
        Put32(table, uint32_t(t.data.size()));
        if (qstrcmp(t.sig, "rTRC") == 0) curveOffset = at;
        body.append(t.data);
    }
    for (const char* sig : {"gTRC", "bTRC"}) {
        table.append(sig);
        Put32(table, curveOffset);
        Put32(table, uint32_t(curve.size()));
    }
    while (body.size() % 4) body.append('\0');
    QByteArray header;
    // The total size includes the final padding, so body must be complete before the header is
    // begun.
    Put32(header, 128 + 4 + uint32_t(table.size() + body.size()));
    header.append("none");
    Put32(header, 0x02100000);  // version 2.1
    header.append("mntrRGB XYZ ");
    // A fixed creation time, in six 16-bit fields, keeps the profile bytes identical from run to
    // run.
    for (int v : {1998, 2, 9, 6, 49, 0}) Put16(header, uint16_t(v));
    header.append("acspAPPL");
    Put32(header, 0);                                                           // flags
    header.append("none");                                                      // manufacturer
    Put32(header, 0);                                                           // model
    Put32(header, 0), Put32(header, 0);                                         // attributes
    Put32(header, 0);                                                           // perceptual intent
    PutFixed(header, 0.9642), PutFixed(header, 1.0), PutFixed(header, 0.8249);  // D50
    header.append("none");                                                      // creator
    // Fills the reserved rest of the 128-byte header. The length is taken from what was appended
    // so far, so a field added above shortens the fill by itself.
    header.append(QByteArray(128 - header.size(), '\0'));
    QByteArray profile = header;
    Put32(profile, uint32_t(count));
    profile.append(table).append(body);
    return profile;
}

QByteArray PdfXmpPacket(const PdfXmpInfo& info) {
    const auto date = [](const QDateTime& d) {
        // Converting to UTC first is what makes the "Z" true: 12:30 at two hours ahead of UTC is
        // written as 10:30Z.
        return d.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "Z";
    };
    QByteArray x;
    // The three escaped bytes are the UTF-8 byte order mark, by which a packet scanner recognizes
    // the encoding.
    x += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
    x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"" + QByteArray(kPdfProducer) + "\">";
    x += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
    x += "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">";
    x += "<xmp:CreateDate>" + date(info.CreateDate) + "</xmp:CreateDate>";
    x += "<xmp:ModifyDate>" + date(info.ModifyDate) + "</xmp:ModifyDate>";
    x += "<xmp:CreatorTool>" + Escape(info.CreatorTool) + "</xmp:CreatorTool>";
    x += "</rdf:Description>";
    x += "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";
    // Title and description are language alternatives (Alt) while the author is an ordered list
    // (Seq); XMP prescribes these containers, and a plain text value would not validate.
    x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + Escape(info.Title) +
         "</rdf:li></rdf:Alt></dc:title>";
    x += "<dc:creator><rdf:Seq><rdf:li xml:lang=\"x-default\">" + Escape(info.Author) +
         "</rdf:li></rdf:Seq></dc:creator>";
    x += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + Escape(info.Subject) +
         "</rdf:li></rdf:Alt></dc:description>";
    x += "</rdf:Description>";
    x += "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">";
    x += "<pdf:Keywords>" + Escape(info.Keywords) + "</pdf:Keywords>";
    x += "<pdf:Producer>" + Escape(info.Producer) + "</pdf:Producer>";
    x += "</rdf:Description>";
    x += "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">";
    x += "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>";
    x += "</rdf:Description>";
    x += "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    return x;
}

void TPdfDocument::AddPdfA1() {
    TPdfXref* xref = FXref.get();
    auto intent = std::make_unique<TPdfDictionary>(xref);
    intent->AddItem("Type", "OutputIntent");
    intent->AddItem("S", "GTS_PDFA1");
    intent->AddItemText("OutputConditionIdentifier", "sRGB");
    intent->AddItemText("RegistryName", "http://www.color.org");
    TPdfStream* profile = TPdfStream::Create(this);
    // Three components, which must agree with the RGB profile written into this stream.
    profile->Attributes().AddItem("N", 3);
    profile->Writer().Add(PdfSRGBProfile());
    intent->AddItem("DestOutputProfile", profile);
    auto intents = std::make_unique<TPdfArray>(xref);
    intents->AddItem(std::move(intent));
    // The plain pointer is taken before the move below empties the unique_ptr. The catalog becomes
    // the owner, and FStructTree is handled the same way.
    FOutputIntents = intents.get();
    TPdfDictionary* catalog = FRoot->Data();
    catalog->AddItem("OutputIntents", std::move(intents));
    FMetaData = TPdfStream::Create(this);
    FMetaData->Attributes().AddItem("Subtype", "XML");
    FMetaData->Attributes().AddItem("Type", "Metadata");
    // PDF/A-1 forbids a filter on the metadata stream, so that tools can find the packet as plain
    // text.
    FMetaData->FFilter.clear();
    catalog->AddItem("Metadata", FMetaData);
    catalog->AddItem("MarkInfo", std::make_unique<TPdfRawText>("<</Marked true>>"));
    auto tree = std::make_unique<TPdfDictionary>(xref);
    FStructTree = tree.get();
    catalog->AddItem("StructTreeRoot", std::move(tree));
}

void TPdfDocument::WriteMetaData() {
    PdfXmpInfo info;
    info.CreateDate = FInfo->CreationDate();
    info.ModifyDate = FInfo->ModDate();
    info.CreatorTool = FInfo->Creator();
    info.Title = FInfo->Title();
    info.Author = FInfo->Author();
    info.Subject = FInfo->Subject();
    info.Keywords = FInfo->Keywords();
    // The producer is read from the dictionary itself, so the packet repeats the string stored
    // there.
    info.Producer = FInfo->Data()->PdfTextStringValueByName("Producer");
    // Clearing first lets the method run again without leaving two packets in the stream.
    FMetaData->Writer().Clear();
    FMetaData->Writer().Add(PdfXmpPacket(info));
}

}  // namespace fxn
