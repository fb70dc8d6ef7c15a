#include "richtext/RVDocXStyles.h"

#include "richtext/RVDocX.h"
#include "richtext/RVDocXBody.h"
#include "richtext/RVRTFSave.h"

namespace fxn {

void SaveOOXMLStylesToStream(TCustomRVData& data, QByteArray& out) {
    (void)data;
    out += RVDocXDeclaration;
    out += "<w:styles " + RVDocXNamespaces(rvdxrStyles) + '>';
    out +=
        "<w:docDefaults><w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:before=\"0\" "
        "w:line=\"240\" w:lineRule=\"auto\"/><w:widowControl w:val=\"0\"/></w:pPr>"
        "</w:pPrDefault><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" "
        "w:cs =\"Arial\" w:eastAsia=\"Arial\"/><w:sz w:val=\"20\"/></w:rPr></w:rPrDefault>"
        "</w:docDefaults>";
    out +=
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"0\"><w:name w:val=\"Normal\"/>"
        "<w:qFormat/></w:style>";
    out += "</w:styles>";
}

void SaveOOXMLFontTableToStream(TCustomRVData& data, QByteArray& out) {
    out += RVDocXDeclaration;
    out += "<w:fonts " + RVDocXNamespaces(rvdxrStyles) + '>';
    if (const TRVStyle* style = data.GetRVStyle()) {
        TRVRTFTables tables;
        std::vector<int> styleToFont, templateToFont;
        MakeFontTable(*style, false, tables, styleToFont, templateToFont);
        for (const TRVRTFFontTableItem& f : tables.FFontTable) {
            char cs[3];
            std::snprintf(cs, sizeof cs, "%02X", unsigned(f.Charset) & 0xFF);
            out += "<w:font w:name=\"" + MakeOOXMLAttrText(f.FontName) + "\"><w:charset w:val=\"" +
                   cs + "\"/></w:font>";
        }
    }
    out += "</w:fonts>";
}

}  // namespace fxn
