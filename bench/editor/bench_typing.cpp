// Typing and caret moves in the editing widget against a QTextEdit holding the same document
// (paragraphs, a 20 x 5 table, 20 pictures), offscreen: each step is a key event followed by a
// synchronous repaint of the view, timed to the end of the repaint; a paste takes three
// paragraphs from the clipboard (the native stream, HTML for the peer), a cut two lines selected
// beforehand. Prints the median and the 99th percentile of each step and the ratio of the
// medians, at each size given.
// Usage: bench_typing [--accessible] [paragraphs...] (default 500 5000)
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "richtext/RVData.h"
#include "richtext/RVEdit.h"
#include "richtext/RVFStream.h"
#include "richtext/RVGraphic.h"
#include "richtext/RVItem.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVEditControl.h"

using namespace fxn;

namespace {

// Builds the same document twice, in Ours and in Peer, and drives both through the same key
// presses so that their times compare. run() is written once over target(), painted() and
// toMiddle(), which both structs provide; it collects one time per round, statsOf() condenses them
// and main() prints them side by side. The steps of one size share the two documents, so a step
// starts from the text the earlier ones left behind, and the order of the steps table is part of
// the measurement.
constexpr int kPictures = 20;

QString paragraphText(int i) {
    return QStringLiteral(
               "Paragraph %1 holds a sentence of ordinary words, long enough to wrap "
               "once or twice in an editor window of common width.")
        .arg(i);
}

QByteArray pictureBytes() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// Where the pictures go: spread over the document.
bool pictureAt(int i, int paragraphs) {
    // The step is the paragraph count over kPictures: 500 paragraphs give 25, so indexes 1, 26 and
    // so on up to 476 match, 20 in all. The lower bound of 1 keeps the remainder from dividing by
    // zero below 20 paragraphs.
    return i % std::max(1, paragraphs / kPictures) == 1;
}

// The members build on each other, so their order matters: on destruction the view goes first,
// while the editor it was given, the document and the style still exist.
struct Ours {
    TRVStyle style;
    TRVDocument doc{&style};
    TRVEditor editor{doc};
    TRVEditControl view;
    explicit Ours(int paragraphs) {
        const auto picture = TRVGraphicObject::FromData(pictureBytes());
        for (int i = 0; i < paragraphs; ++i) {
            doc.AddText(paragraphText(i), 0, 0);
            if (pictureAt(i, paragraphs)) {
                auto pic = std::make_unique<TRVGraphicItemInfo>(&doc);
                pic->Image = picture;
                pic->SetSameAsPrev(true);
                doc.AddItem(std::move(pic));
            }
        }
        editor.SetUndoLimit(-1);
        editor.SetCaret(paragraphs / 2 + 1, 0);
        editor.InsertTable(20, 5);
        // Fetched before SetEditedCell(nullptr) below leaves the table. The texts go straight into
        // the items, past the editor; the view is attached only afterwards and so starts from the
        // finished content.
        TRVTableItemInfo* t = editor.EditedTable();
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 5; ++c)
                t->Cell(r, c)->GetItem(0)->ItemText = QStringLiteral("cell %1 %2").arg(r).arg(c);
        editor.SetEditedCell(nullptr);
        // Drops the table insertion from the history, so that the timed edits start with an empty
        // one.
        editor.ClearUndo();
        view.resize(900, 700);
        view.SetEditor(&editor);
        view.show();
        QApplication::processEvents();
    }
    QWidget* target() { return &view; }
    QWidget* painted() { return view.viewport(); }
    void toMiddle() {
        editor.SetCaret(doc.ItemCount() / 4, 10);
        view.Format();
    }
};

struct Peer {
    QTextEdit edit;
    explicit Peer(int paragraphs) {
        const QImage image = QImage::fromData(pictureBytes());
        edit.document()->addResource(QTextDocument::ImageResource, QUrl("pic.png"), image);
        QTextCursor c(edit.document());
        for (int i = 0; i < paragraphs; ++i) {
            // A new QTextDocument already holds one empty block, and the first paragraph goes into
            // that one.
            if (i) c.insertBlock();
            c.insertText(paragraphText(i));
            if (pictureAt(i, paragraphs)) c.insertImage(QStringLiteral("pic.png"));
            if (i == paragraphs / 2) {
                QTextTable* t = c.insertTable(20, 5);
                for (int r = 0; r < 20; ++r)
                    for (int col = 0; col < 5; ++col)
                        t->cellAt(r, col).firstCursorPosition().insertText(
                            QStringLiteral("cell %1 %2").arg(r).arg(col));
                // insertTable() leaves the cursor in the first cell; without this move the
                // remaining paragraphs would end up inside the table.
                c.movePosition(QTextCursor::End);
            }
        }
        edit.resize(900, 700);
        edit.show();
        QApplication::processEvents();
    }
    QWidget* target() { return &edit; }
    QWidget* painted() { return edit.viewport(); }
    void toMiddle() {
        // blockCount() includes the blocks of the table cells, so this lands near the position
        // Ours takes, not on the same one.
        QTextCursor c(edit.document()->findBlockByNumber(edit.document()->blockCount() / 4));
        c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 10);
        edit.setTextCursor(c);
        edit.ensureCursorVisible();
    }
};

// Three paragraphs on the clipboard: the native stream the widget takes, HTML the peer takes.
void fillClipboard() {
    TRVStyle style;
    TRVDocument doc(&style);
    QString html;
    for (int i = 0; i < 3; ++i) {
        doc.AddText(paragraphText(9000 + i), 0, 0);
        html += QStringLiteral("<p>%1</p>").arg(paragraphText(9000 + i));
    }
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(TRVEditControl::kNativeMimeType), SaveRVFToBytes(doc));
    mime->setHtml(html);
    QApplication::clipboard()->setMimeData(mime);
}

struct Stats {
    double median = 0, p99 = 0;
};

// Takes a copy because it sorts, and picks by rank without interpolation: 200 samples read index
// 99 for the median and 197 for the 99th percentile, 30 samples read 14 and 28, so in a short step
// the percentile is the second slowest round. An empty list returns zeros before size() - 1 could
// wrap.
Stats statsOf(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    if (t.empty()) return {};
    const auto at = [&](double q) { return t[std::min(t.size() - 1, size_t(q * (t.size() - 1)))]; };
    return {at(0.5), at(0.99)};
}

// One key pressed into the widget and the view repainted at once: milliseconds.
template <class W>
double press(W& w, int key, Qt::KeyboardModifiers mods = {}, const QString& text = {}) {
    QElapsedTimer timer;
    timer.start();
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w.target(), &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w.target(), &up);
    // repaint() paints before it returns; update() would only queue the paint and leave it outside
    // the time.
    w.painted()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

struct Step {
    const char* name;
    int repeat;
    std::function<double(int)> ours, peer;
};

template <class W>
std::vector<double> run(W& w, const char* aName, int repeat) {
    std::vector<double> times;
    w.toMiddle();
    // Works off the events toMiddle() caused, so that they are not charged to the first press.
    QApplication::processEvents();
    const QString typed = QStringLiteral("the quick brown fox jumps over a lazy dog ");
    for (int i = 0; i < repeat; ++i) {
        const QString name = QLatin1String(aName);
        if (name == "type") {
            const QChar ch = typed[i % typed.size()];
            times.push_back(press(w, ch == u' ' ? Qt::Key_Space : Qt::Key_A, {}, QString(ch)));
        } else if (name == "Enter") {
            times.push_back(press(w, Qt::Key_Return));
        } else if (name == "Backspace") {
            times.push_back(press(w, Qt::Key_Backspace));
        } else if (name == "Left") {
            times.push_back(press(w, Qt::Key_Left));
        } else if (name == "Down") {
            times.push_back(press(w, Qt::Key_Down));
        } else if (name == "Page Down") {
            times.push_back(press(w, Qt::Key_PageDown));
        } else if (name == "Paste") {
            // Filled once per run, before the clock in press() starts. The Cut step puts its own
            // text on the clipboard, so the next size has to fill it again.
            if (i == 0) fillClipboard();
            times.push_back(press(w, Qt::Key_V, Qt::ControlModifier));
        } else if (name == "Cut") {
            press(w, Qt::Key_Down, Qt::ShiftModifier);
            press(w, Qt::Key_Down, Qt::ShiftModifier);
            // Only the cut is recorded; the times of the two selecting presses above are dropped.
            times.push_back(press(w, Qt::Key_X, Qt::ControlModifier));
        } else if (name == "Ctrl+End") {
            times.push_back(press(w, Qt::Key_End, Qt::ControlModifier));
            // Goes back untimed, so that from the second round on each jump starts at the top of
            // the document.
            press(w, Qt::Key_Home, Qt::ControlModifier);
        }
    }
    return times;
}

// With --accessible: what a screen reader's bridge reads on each event (the AT-SPI bridge reads
// the whole text on an update without offsets, a reader asks for the line at the caret).
void readAsTheBridgeDoes(QAccessibleEvent* event) {
    QAccessibleInterface* iface = event->accessibleInterface();
    QAccessibleTextInterface* text = iface ? iface->textInterface() : nullptr;
    if (!text) return;
    int start = 0, end = 0;
    switch (event->type()) {
        case QAccessible::TextUpdated:
            // The event subclass carries the offsets of the change. A plain event has none, and
            // then the whole text is read, a cost that grows with the document. The result is
            // thrown away, since only the time spent matters.
            if (!dynamic_cast<QAccessibleTextUpdateEvent*>(event))
                (void)text->text(0, text->characterCount());
            break;
        case QAccessible::TextCaretMoved:
            (void)text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start,
                                     &end);
            break;
        default:
            break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The QApplication constructor reads this variable, so it has to be set before; a platform
    // chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (QLatin1String(argv[i]) == QLatin1String("--accessible")) {
            QAccessible::installUpdateHandler(readAsTheBridgeDoes);
            // With no assistive client connected, accessibility would otherwise stay off and the
            // handler would get no events.
            QAccessible::setActive(true);
            std::printf("accessibility on: each event read as the bridge reads it\n");
            continue;
        }
        sizes.push_back(QString::fromLatin1(argv[i]).toInt());
    }
    if (sizes.empty()) sizes = {500, 5000};
    const std::pair<const char*, int> steps[] = {{"type", 200}, {"Enter", 50}, {"Backspace", 50},
                                                 {"Left", 100}, {"Down", 100}, {"Page Down", 30},
                                                 {"Paste", 30}, {"Cut", 30},   {"Ctrl+End", 20}};
    std::printf("%-10s %6s | %9s %9s | %9s %9s | %6s\n", "step", "paras", "median", "p99",
                "peer med", "peer p99", "ratio");
    for (int paragraphs : sizes) {
        Ours ours(paragraphs);
        Peer peer(paragraphs);
        for (const auto& [name, repeat] : steps) {
            const Stats a = statsOf(run(ours, name, repeat));
            const Stats b = statsOf(run(peer, name, repeat));
            // A ratio over 1 means the widget is slower than the peer: 3 ms against 2 ms prints
            // 1.50. A peer median of zero prints 0.00 instead of dividing by it.
            std::printf("%-10s %6d | %7.2f ms %7.2f ms | %7.2f ms %7.2f ms | %6.2f\n", name,
                        paragraphs, a.median, a.p99, b.median, b.p99,
                        b.median > 0 ? a.median / b.median : 0.0);
        }
    }
    return 0;
}
