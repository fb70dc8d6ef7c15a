// Writes the contents of the standard report templates into a template folder: the cover (title,
// version, author, date), the header (the title), the footer ("Page N of M") and the empty
// first-page header and footer, each a native rich-text stream (".fxc"). The values are
// placeholders of the project's built-in variables, filled in by every build.
//
// Usage: write-report-templates <template folder>...
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "editor/u_Fxn_RVItems.h"
#include "richtext/RVData.h"
#include "richtext/RVFStream.h"

using namespace fxn;

namespace {

// The fixed ids of the built-in variables used here.
const char kProjectTitle[] = "B9235B49A5C64DEEAD6502F78F73EC3D";
const char kProjectAuthor[] = "CF7150479D3B46889E6D1C41742D7173";
const char kProjectVersion[] = "EEAE286DB25D4A9AB26A596ED5E76F39";
const char kDateLong[] = "8A6A46D3C9D34B558D829A3EBDF9440D";
const char kPageNumber[] = "F8E10321CC6B4D6D981EB13776E2AA16";
const char kTotalPages[] = "0A564A207AD24A2C8FA189CD7D5094E5";

// One piece of a paragraph: literal text, or a variable placeholder (caption, id).
struct Piece {
    QString text;
    // Null marks a literal piece. When set, paragraph() builds a variable item instead, with text
    // as its caption and this as its id.
    const char* variable = nullptr;
};

// Builds one document together with the style tables it refers to. Callers first create styles,
// keep the returned numbers, pass them to paragraph() in reading order, and call save() last. The
// numbers are valid only within the Content that returned them, so each page sets up its own
// styles.
class Content {
public:
    Content() : doc(&style) {
        // With both tables emptied, numbering starts at 0: in the cover, title is text style 0 and
        // line is 1, while big is paragraph style 0 and centred is 1.
        style.TextStyles.clear();
        style.ParaStyles.clear();
        doc.RootProperties.UseStyleTemplates = false;
        // Items hold only style numbers, so both tables have to travel in the stream for those
        // numbers to mean anything to a reader.
        doc.RootProperties.RVFOptions.Include(rvfoSaveTextStyles);
        doc.RootProperties.RVFOptions.Include(rvfoSaveParaStyles);
    }
    // A text style and a paragraph style; the numbers of both.
    int textStyle(int size, bool bold, TColor colour) {
        TFontInfo f;
        f.FontName = QStringLiteral("Liberation Sans");
        f.SetSize(size);
        if (bold) f.Style.Include(fsBold);
        f.Color = colour;
        style.TextStyles.push_back(f);
        // The new entry is the last one, so its number is the size less one. Nothing is looked up
        // or shared: asking twice for the same font adds two entries.
        return int(style.TextStyles.size()) - 1;
    }
    int paraStyle(TRVAlignment align, int spaceBefore, int spaceAfter) {
        TParaInfo p;
        p.Alignment = align;
        p.SpaceBefore = spaceBefore;
        p.SpaceAfter = spaceAfter;
        style.ParaStyles.push_back(p);
        return int(style.ParaStyles.size()) - 1;
    }
    // Adds the pieces as one paragraph, all in the same text style. An empty list adds nothing,
    // not even a blank line.
    void paragraph(const std::vector<Piece>& pieces, int textNo, int paraNo) {
        bool first = true;
        for (const Piece& piece : pieces) {
            std::unique_ptr<TCustomRVItemInfo> item;
            if (piece.variable) {
                auto v = std::make_unique<TFxnRVItemLibVariable>(&doc, piece.text, textNo);
                // The id is set through v while it still owns the item; after the move below v is
                // null.
                v->SetLibItemId(QString::fromLatin1(piece.variable));
                item = std::move(v);
            } else {
                item = std::make_unique<TRVTextItemInfo>(&doc);
                item->StyleNo = textNo;
                item->ItemText = piece.text;
            }
            // Only the first item carries the paragraph style and so starts a paragraph; -1 keeps
            // the next ones on the same line. The four footer pieces get 0, -1, -1, -1.
            doc.AddItem(std::move(item), first ? paraNo : -1);
            first = false;
        }
    }
    bool save(const QString& path) { return SaveRVF(doc, path); }

    // Declared before doc, which is constructed with a pointer to it: members are built in this
    // order and destroyed in reverse, so the styles outlive the document.
    TRVStyle style;
    TRVDocument doc;
};

// Writes seven files into the folder, creating it if needed, and replaces files of the same names.
// Returns false if any of them failed; a folder that could not be created shows up as failed
// writes.
bool writeFolder(const QString& folder) {
    QDir().mkpath(folder);
    const auto path = [&](const char* name) { return folder + u'/' + QLatin1String(name); };
    bool ok = true;
    {
        Content cover;
        const int title = cover.textStyle(32, true, 0x573B1F);
        const int line = cover.textStyle(14, false, 0x404040);
        // The large space before moves the title down the page, and the space after sets it apart
        // from the version, author and date lines.
        const int big = cover.paraStyle(rvaCenter, 240, 48);
        const int centred = cover.paraStyle(rvaCenter, 0, 12);
        cover.paragraph({{QStringLiteral("Project Title"), kProjectTitle}}, title, big);
        cover.paragraph(
            {{QStringLiteral("Version ")}, {QStringLiteral("Project Version"), kProjectVersion}},
            line, centred);
        cover.paragraph({{QStringLiteral("Project Author"), kProjectAuthor}}, line, centred);
        cover.paragraph({{QStringLiteral("Date - long"), kDateLong}}, line, centred);
        // The &= operator evaluates its right side even when ok is already false, so one failed
        // file does not keep the later ones from being written.
        ok &= cover.save(path("cover.fxc"));
    }
    for (const char* name : {"header-default.fxc", "header-even.fxc"}) {
        Content header;
        const int text = header.textStyle(9, false, 0x808080);
        const int right = header.paraStyle(rvaRight, 0, 0);
        header.paragraph({{QStringLiteral("Project Title"), kProjectTitle}}, text, right);
        ok &= header.save(path(name));
    }
    for (const char* name : {"footer-default.fxc", "footer-even.fxc"}) {
        Content footer;
        const int text = footer.textStyle(9, false, 0x808080);
        const int centred = footer.paraStyle(rvaCenter, 0, 0);
        footer.paragraph({{QStringLiteral("Page ")},
                          {QStringLiteral("Current Page Number"), kPageNumber},
                          {QStringLiteral(" of ")},
                          {QStringLiteral("Total Number of Pages"), kTotalPages}},
                         text, centred);
        ok &= footer.save(path(name));
    }
    for (const char* name : {"header-first.fxc", "footer-first.fxc"}) {
        // Opening for writing alone creates the file or cuts an existing one to zero bytes, and
        // nothing is written to it. The destructor closes it.
        QFile empty(path(name));
        ok &= empty.open(QIODevice::WriteOnly);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    FxnRegisterRVItems();
    // A missing argument gives exit code 2, a failed write gives 1, so a build script can tell
    // them apart.
    if (argc < 2) {
        std::fprintf(stderr, "usage: write-report-templates <template folder>...\n");
        return 2;
    }
    // Stops at the first folder that fails. Given a, b and c with b failing, a is complete, b may
    // be partly written and c is untouched.
    for (int k = 1; k < argc; ++k)
        if (!writeFolder(QString::fromLocal8Bit(argv[k]))) {
            std::fprintf(stderr, "write-report-templates: cannot write into %s\n", argv[k]);
            return 1;
        }
    return 0;
}
