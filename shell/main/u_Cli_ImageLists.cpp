// The program's image lists from the shell's SVG icons.
#include "shell/main/u_Cli_ImageLists.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <array>
#include <map>

namespace fxn::shell {

namespace {

// Reads an icon's SVG text from the built-in resources and puts the colour in place of each
// "@COLOR@" mark; a drawing without the mark comes back unchanged. When the resource can't be
// opened the result is an empty array and no error is raised.
QByteArray iconSource(const char* name, const char* colour = "#7b8794") {
    QFile f(QStringLiteral(":/fxn/icons/%1.svg").arg(QLatin1String(name)));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray svg = f.readAll();
    svg.replace("@COLOR@", colour);
    return svg;
}

// Distinct marks of the topic icons other than the four fixed ones.
const char* const kMarks[] = {
    "#d9534f", "#f0ad4e", "#5cb85c", "#5bc0de", "#337ab7", "#9b59b6", "#e67e22", "#1abc9c",
    "#34495e", "#e84393", "#00b894", "#6c5ce7", "#fdcb6e", "#d63031", "#0984e3", "#636e72",
    "#b33939", "#218c74", "#cc8e35", "#40407a", "#706fd3", "#33d9b2", "#ff5252", "#ffb142",
    "#2c2c54", "#474787", "#aaa69d", "#227093", "#ff793f", "#cd6133", "#84817a", "#b8e994",
    "#78e08f", "#38ada9", "#e55039", "#4a69bd", "#60a3bc", "#82ccdd", "#f8c291"};

// An icon's index is its place in the order of adding, so the loop must add exactly one icon per
// step.
graphics::ImageList makeTopics() {
    graphics::ImageList list(QSize(16, 16));
    // Counts the marked pages alone, so the fixed icons use up no colour. With fixed icons at 0,
    // 1, 8 and 42, index 2 takes mark 0, index 7 mark 5, index 9 mark 6 and index 41 mark 38, the
    // last of the 39. The modulo below makes colours repeat rather than run past the array if the
    // icon count grows.
    std::size_t mark = 0;
    for (int i = 0; i < kTopicIconCount; ++i) {
        if (i == kTopicIconClosed)
            list.AddSvg(iconSource("book-closed"));
        else if (i == kTopicIconOpen)
            list.AddSvg(iconSource("book-open"));
        else if (i == kTopicIconPage)
            list.AddSvg(iconSource("page"));
        else if (i == kTopicIconProject)
            list.AddSvg(iconSource("project"));
        else
            list.AddSvg(iconSource("page-mark", kMarks[mark++ % std::size(kMarks)]));
    }
    return list;
}

// The order of adding must match kKeywordIconRoot, kKeywordIconKeyword and kKeywordIconLinked (0,
// 1, 2).
graphics::ImageList makeKeywords() {
    graphics::ImageList list(QSize(16, 16));
    list.AddSvg(iconSource("keyword-root"));
    list.AddSvg(iconSource("keyword"));
    list.AddSvg(iconSource("keyword-linked"));
    return list;
}

// The library icons by kind, then the two overlays, then the kinds with a source drawn with
// each overlay.
const char* const kLibraryIcons[] = {"library-item",    "picture",    "movie",     "page",
                                     "system-variable", "variable",   "html-code", "snippet",
                                     "folder",          "image-map",  "barcode",   "counter",
                                     "overlay-file",    "overlay-url"};
// Picture, movie, page and html-code. Both makeLibrary and FxnLibraryImageIndex read this array,
// and a kind's place in it is part of the overlaid icon's index.
const int kLibraryOverlaidKinds[] = {1, 2, 3, 6};

// The drawing of an SVG without its outer element (every icon draws on the same 32 by 32 box).
QByteArray svgBody(const QByteArray& svg) {
    // Looking for '>' from "<svg" on skips an XML declaration or comment that stands before the
    // element.
    const qsizetype start = svg.indexOf('>', svg.indexOf("<svg"));
    const qsizetype end = svg.lastIndexOf("</svg>");
    // An empty text or one without a closing tag gives an empty body, so a combined icon then
    // shows just its other half.
    return start < 0 || end < start ? QByteArray() : svg.mid(start + 1, end - start - 1);
}

// Indexes 0 to 13 come from kLibraryIcons, 14 to 17 are the file overlay on kinds 1, 2, 3 and 6,
// and 18 to 21 the address overlay on the same kinds.
graphics::ImageList makeLibrary() {
    graphics::ImageList list(QSize(16, 16));
    for (const char* name : kLibraryIcons) list.AddSvg(iconSource(name));
    // The overlay must stay the outer loop, because FxnLibraryImageIndex steps over a whole run of
    // kinds for the second overlay.
    for (const char* overlay : {"overlay-file", "overlay-url"})
        for (int kind : kLibraryOverlaidKinds)
            list.AddSvg("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 32 32\">" +
                        svgBody(iconSource(kLibraryIcons[kind])) + svgBody(iconSource(overlay)) +
                        "</svg>");
    return list;
}

// The indexes of the command lists that have icons of their own; the others show the neutral
// icon. 43, 44 and 55 are the colour buttons' icons: their "#CCCCCC" and "#999999" parts take
// the chosen colour.
struct CommandIcon {
    int Index;
    const char* Svg;
    const char* Colour = "#7b8794";
};
// The rows may stand in any order, since makeCommands sorts them into a map; of two rows with the
// same index the later one wins. An index must be below kCommandImageCount to get into the lists.
const CommandIcon kCommandIcons[] = {
    {1, "picture"},
    // The import, analyzer and server windows: link kinds, headers, the warning line.
    {21, "link"},
    {131, "arrow-right"},
    {174, "analyze"},
    {175, "chart"},
    {177, "library-item"},
    {190, "warning"},
    {8, "folder"},
    {9, "image-map"},
    {22, "library-item"},
    {24, "folionix"},
    {25, "snippet"},
    {28, "link"},
    {29, "page"},
    {31, "html-code"},
    {kLargeImageLibraryItem, "library-item"},
    {33, "movie"},
    {43, "color-text"},
    {44, "color-highlight"},
    {55, "color-paragraph"},
    {61, "file-link"},
    {73, "page-empty"},
    {74, "file-link"},
    {130, "page"},
    {135, "script"},
    {76, "variable"},
    {144, "find"},    // the find and replace header
    {183, "script"},  // the script editor header
    {153, "table"},
    {195, "folder"},
    {196, "image-map"},
    {200, "keyword-linked"},  // the keyword association header
    {201, "folder-open"},
    {202, "save"},
    {203, "save-as"},
    {204, "close"},
    {205, "backup"},
    {206, "compact"},
    {207, "exit"},
    {208, "gear"},
    {209, "import"},
    {210, "build"},
    {211, "analyze"},
    {212, "arrow-left"},
    {213, "arrow-right"},
    {214, "cut"},
    {215, "copy"},
    {216, "paste"},
    {217, "select-all"},
    {218, "new"},
    {219, "topic-add-child"},
    {220, "delete"},
    {221, "rename"},
    {222, "move-up"},
    {223, "move-down"},
    {224, "move-left"},
    {225, "move-right"},
    {226, "find"},
    {227, "undo"},
    {228, "redo"},
    {229, "help"},
    {230, "spell"},
    {231, "text-bold"},
    {232, "text-italic"},
    {233, "text-underline"},
    {234, "keyword-add"},
    {235, "view-extended"},
    {236, "properties"},
    {237, "server"},
    {238, "paragraph"},
    {239, "keyword-linked"},
    {240, "align-left"},
    {241, "align-center"},
    {242, "align-right"},
    {243, "align-justify"},
    {244, "bullets"},
    {245, "numbering"},
    {246, "indent-inc"},
    {247, "indent-dec"},
    {248, "text-strike"},
    {249, "page-break"},
    {250, "hline"},
    {251, "symbol"},
    {252, "styles"},
    {253, "new-project"},
    {261, "barcode"},
    {264, "counter"},
    {kCommandImageNeutral, "generic"},
    {266, "lock"},
    // The generation log: the build kinds, then the line types.
    {267, "doc-kind", "#7b5ea7"},  // chm
    {268, "doc-kind", "#e67e22"},  // html
    {269, "doc-kind", "#2d74b8"},  // word
    {270, "doc-kind", "#d64545"},  // pdf
    {271, "doc-kind", "#3a9a4a"},  // epub
    {272, "doc-kind", "#f0b429"},  // kindle
    {273, "doc-kind", "#2bb0a8"},  // qt help
    {274, "doc-kind", "#52606d"},  // markdown
    {275, "doc-kind", "#9b59b6"},  // code
    {276, "log-debug"},
    {277, "log-info"},
    {278, "log-warning"},
    {279, "log-error"},
    {280, "log-success"},
};

// Builds the small and the large list from the same rows, so an index shows the same drawing in
// both.
graphics::ImageList makeCommands(QSize size) {
    std::map<int, QByteArray> named;
    for (const CommandIcon& icon : kCommandIcons)
        named[icon.Index] = iconSource(icon.Svg, icon.Colour);
    // The subscript would add an empty entry if the table had no row for kCommandImageNeutral, so
    // that row has to stay.
    const QByteArray neutral = named[kCommandImageNeutral];
    graphics::ImageList list(size);
    // Gaps are filled too, which keeps position and index equal: index 2 has no row and gets the
    // neutral drawing.
    for (int i = 0; i < kCommandImageCount; ++i) {
        const auto it = named.find(i);
        list.AddSvg(it == named.end() ? neutral : it->second);
    }
    return list;
}

}  // namespace

// All five lists are built together on the first call, whichever kind is asked for, and live until
// the program ends, so the reference may be kept. Their order must follow the enumerators of
// TFxnImageListKind.
const graphics::ImageList& FxnImageList(TFxnImageListKind aKind) {
    static const std::array<graphics::ImageList, 5> lists = {
        makeCommands(QSize(16, 16)), makeCommands(QSize(32, 32)), makeTopics(), makeKeywords(),
        makeLibrary()};
    // The kind is the array index without a range check; a new enumerator needs its own list above
    // and a larger array.
    return lists[std::size_t(aKind)];
}

// For kind 3 with source 3 the overlay is 1 and the place among the overlaid kinds is 2, so the
// index is 14 + 1 * 4 + 2 = 20.
int FxnLibraryImageIndex(int aKind, int aSource, bool isTopLevel) {
    if (isTopLevel) return 0;
    // Keeps the two bare overlays at 12 and 13 from being returned as the icon of a kind.
    if (aKind < 1 || aKind > 11) return 0;
    const int overlay = aSource == 2 ? 0 : aSource == 3 ? 1 : -1;
    if (overlay < 0) return aKind;
    const int n = int(std::size(kLibraryOverlaidKinds));
    for (int i = 0; i < n; ++i)
        if (kLibraryOverlaidKinds[i] == aKind)
            return int(std::size(kLibraryIcons)) + overlay * n + i;
    // A kind without overlaid icons shows its plain icon even when it has a source.
    return aKind;
}

QIcon FxnImageListIcon(TFxnImageListKind aKind, int anIndex) {
    const graphics::ImageList& list = FxnImageList(aKind);
    const QByteArray svg = list.SvgSource(anIndex);
    if (svg.isEmpty()) return {};
    QSvgRenderer renderer(svg);
    QIcon icon;
    for (int scale : {1, 2}) {
        QImage image(list.Size() * scale, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the drawing leaves parts uncovered, so it is
        // cleared first.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        // Painting has to end before the image is read for the pixmap.
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QIcon FxnActionIcon(int anImageIndex) {
    QIcon icon;
    for (TFxnImageListKind kind : {TFxnImageListKind::Small, TFxnImageListKind::Large}) {
        const QIcon one = FxnImageListIcon(kind, anImageIndex);
        // A null icon has no sizes and adds nothing, so an index without a drawing gives a null
        // result.
        for (const QSize& size : one.availableSizes()) icon.addPixmap(one.pixmap(size));
    }
    return icon;
}

// A null icon keeps its place, so positions in the vector equal the list's indexes.
std::vector<QIcon> FxnImageListIcons(TFxnImageListKind aKind) {
    std::vector<QIcon> icons;
    const int n = FxnImageList(aKind).Count();
    icons.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) icons.push_back(FxnImageListIcon(aKind, i));
    return icons;
}

}  // namespace fxn::shell
