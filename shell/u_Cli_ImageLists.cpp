// The program's image lists from the shell's SVG icons.
#include "shell/u_Cli_ImageLists.h"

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

// Turns SVG icons from the program's resources into image lists that are addressed by index. A
// source is read as text and its colour placeholder replaced, so one drawing can serve many
// differently coloured icons; a resource that cannot be opened yields empty bytes. The make
// functions append sources in index order, FxnImageList builds all the lists once on first use,
// and the icon functions render a list entry into pixmaps each time they are called.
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

graphics::ImageList makeTopics() {
    graphics::ImageList list(QSize(16, 16));
    // Counts the marked icons only, so the four fixed ones use up no colour. There are 39 colours;
    // the modulo starts again at the first for the 40th marked icon.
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

// The position in the list is the icon's index: root 0, keyword 1, linked keyword 2. Reordering
// these lines changes what callers get.
graphics::ImageList makeKeywords() {
    graphics::ImageList list(QSize(16, 16));
    list.AddSvg(iconSource("keyword-root"));
    list.AddSvg(iconSource("keyword"));
    list.AddSvg(iconSource("keyword-linked"));
    return list;
}

// The indexes of the command lists that have icons of their own.
graphics::ImageList makeCommands(QSize size) {
    const std::map<int, QByteArray> named = {
        {24, iconSource("folionix")},
        {25, iconSource("page-mark", "#6c5ce7")},  // snippet
        {28, iconSource("link")},
        {29, iconSource("page")},
        {31, iconSource("generic", "#e67e22")},  // HTML code
        {kLargeImageLibraryItem, iconSource("library-item")},
        {33, iconSource("generic", "#d9534f")},  // movie
        {73, iconSource("page-empty")},
        {74, iconSource("file-link")},
        {266, iconSource("lock")},
    };
    // Read once and shared by all the indexes that have no icon of their own.
    const QByteArray neutral = iconSource("generic");
    graphics::ImageList list(size);
    // Adds an entry for each index, named or not, so that an icon's place in the list stays equal
    // to its command index.
    for (int i = 0; i < kCommandImageCount; ++i) {
        const auto it = named.find(i);
        list.AddSvg(it == named.end() ? neutral : it->second);
    }
    return list;
}

}  // namespace

const graphics::ImageList& FxnImageList(TFxnImageListKind aKind) {
    // The kind is used directly as the array index, so this order has to follow the values of
    // TFxnImageListKind. Being a local static, the array is built once, and the returned
    // references stay valid until the program ends.
    static const std::array<graphics::ImageList, 4> lists = {
        makeCommands(QSize(16, 16)), makeCommands(QSize(32, 32)), makeTopics(), makeKeywords()};
    return lists[std::size_t(aKind)];
}

QIcon FxnImageListIcon(TFxnImageListKind aKind, int anIndex) {
    const graphics::ImageList& list = FxnImageList(aKind);
    const QByteArray svg = list.SvgSource(anIndex);
    // An entry without a source gives a null icon, which Qt shows as no icon at all.
    if (svg.isEmpty()) return {};
    QSvgRenderer renderer(svg);
    QIcon icon;
    // Renders the drawing at single and double size, for example 16 and 32 pixels, so that QIcon
    // has a sharp pixmap on high density screens too.
    for (int scale : {1, 2}) {
        QImage image(list.Size() * scale, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the SVG covers only part of them.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        // Ends painting before the image is read for the pixmap.
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// Keeps the list's order, so a position in the vector is the same index FxnImageListIcon takes.
// Each call renders the whole list again; callers that need it often should keep the result.
std::vector<QIcon> FxnImageListIcons(TFxnImageListKind aKind) {
    std::vector<QIcon> icons;
    const int n = FxnImageList(aKind).Count();
    icons.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) icons.push_back(FxnImageListIcon(aKind, i));
    return icons;
}

}  // namespace fxn::shell
