// Formatting commands over a whole-document selection and their undo, against a QTextEdit
// applying the same change through QTextCursor::mergeCharFormat / mergeBlockFormat (its undo
// included) to the same text: best of the runs, at 500 and 5,000 paragraphs with a 20 x 5 table.
#include <QApplication>
#include <QElapsedTimer>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "richtext/RVData.h"
#include "richtext/RVEdit.h"
#include "richtext/RVEditFormat.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTable.h"

using namespace fxn;

namespace {

// The number makes each paragraph different, and both editors are filled from this one function,
// so they hold the same text.
QString paragraphText(int i) {
    return QStringLiteral(
               "Paragraph %1 holds a sentence of ordinary words, long enough to wrap "
               "once or twice in an editor window of common width.")
        .arg(i);
}

// Each member is built from the one before it, so the order of the declarations matters: the
// document needs the style, the editor the document and the format the editor.
struct Ours {
    TRVStyle style;
    TRVDocument doc{&style};
    TRVEditor editor{doc};
    TRVEditFormat format{editor};
    explicit Ours(int paragraphs) {
        for (int i = 0; i < paragraphs; ++i) doc.AddText(paragraphText(i), 0, 0);
        editor.SetUndoLimit(-1);
        // The caret goes to the middle paragraph, so the table lands half way down the document:
        // at item 250 of 500.
        editor.SetCaret(paragraphs / 2, 0);
        editor.InsertTable(20, 5);
        // Relies on InsertTable() leaving the new table as the edited one; the pointer is used
        // without a test.
        TRVTableItemInfo* t = editor.EditedTable();
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 5; ++c)
                t->Cell(r, c)->GetItem(0)->ItemText = QStringLiteral("cell %1 %2").arg(r).arg(c);
        // Leaves the table cell, so that the commands select and format from the document itself
        // and not from inside a cell.
        editor.SetEditedCell(nullptr);
        // Forgets the steps of the filling, so that the Undo() in the timed loop has the
        // formatting command to take back and not the table.
        editor.ClearUndo();
    }
};

struct Peer {
    QTextEdit edit;
    explicit Peer(int paragraphs) {
        edit.setUndoRedoEnabled(true);
        QTextCursor c(edit.document());
        for (int i = 0; i < paragraphs; ++i) {
            // A new QTextDocument already has one empty block, so the first paragraph goes into it
            // and a block is inserted from the second on.
            if (i) c.insertBlock();
            c.insertText(paragraphText(i));
            if (i == paragraphs / 2) {
                QTextTable* t = c.insertTable(20, 5);
                for (int r = 0; r < 20; ++r)
                    for (int col = 0; col < 5; ++col)
                        t->cellAt(r, col).firstCursorPosition().insertText(
                            QStringLiteral("cell %1 %2").arg(r).arg(col));
                // insertTable() leaves the cursor in the first cell. Without this move the
                // remaining paragraphs would be typed into the table.
                c.movePosition(QTextCursor::End);
            }
        }
        // As on the other side, the undo history starts empty, so that undo() takes back the
        // formatting alone.
        edit.document()->clearUndoRedoStacks();
    }
};

// One row of the result: the same change for both editors. Each function expects the whole
// document to be selected already.
struct Command {
    const char* name;
    std::function<void(TRVEditFormat&)> ours;
    std::function<void(QTextCursor&)> peer;
};

// Starts from an empty format, so the merge touches only the properties that the callback sets and
// leaves the rest of the text's format as it was.
QTextCharFormat charFormat(const std::function<void(QTextCharFormat&)>& set) {
    QTextCharFormat f;
    set(f);
    return f;
}
QTextBlockFormat blockFormat(const std::function<void(QTextBlockFormat&)>& set) {
    QTextBlockFormat f;
    set(f);
    return f;
}

const std::vector<Command>& commands() {
    static const std::vector<Command> list = {
        {"bold", [](TRVEditFormat& f) { f.SetFontStyle(fsBold, true); },
         [](QTextCursor& c) {
             c.mergeCharFormat(
                 charFormat([](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); }));
         }},
        {"italic", [](TRVEditFormat& f) { f.SetFontStyle(fsItalic, true); },
         [](QTextCursor& c) {
             c.mergeCharFormat(charFormat([](QTextCharFormat& f) { f.setFontItalic(true); }));
         }},
        {"grow font", [](TRVEditFormat& f) { f.ChangeFontSize(1); },
         [](QTextCursor& c) {
             // A merge sets values and knows no relative step, so the peer gets a fixed size of 11
             // points where the other side changes the size by 1.
             c.mergeCharFormat(charFormat([](QTextCharFormat& f) { f.setFontPointSize(11); }));
         }},
        {"text colour", [](TRVEditFormat& f) { f.SetTextColor(0x0000FF); },
         [](QTextCursor& c) {
             // Matches the 0x0000FF above, where the red part sits in the low byte.
             c.mergeCharFormat(charFormat([](QTextCharFormat& f) { f.setForeground(Qt::red); }));
         }},
        {"font name",
         [](TRVEditFormat& f) {
             TCustomRVFontInfo font;
             font.FontName = "Liberation Serif";
             // The set names the font name as the one attribute to apply; the other fields of font
             // are left at their defaults.
             f.ApplyFont(font, {rvfiFontName});
         },
         [](QTextCursor& c) {
             c.mergeCharFormat(
                 charFormat([](QTextCharFormat& f) { f.setFontFamilies({"Liberation Serif"}); }));
         }},
        {"centre", [](TRVEditFormat& f) { f.SetAlignment(rvaCenter); },
         [](QTextCursor& c) {
             c.mergeBlockFormat(
                 blockFormat([](QTextBlockFormat& f) { f.setAlignment(Qt::AlignHCenter); }));
         }},
        {"indent", [](TRVEditFormat& f) { f.ChangeIndent(1); },
         [](QTextCursor& c) {
             c.mergeBlockFormat(blockFormat([](QTextBlockFormat& f) { f.setLeftMargin(24); }));
         }},
        {"line spacing 150 %", [](TRVEditFormat& f) { f.SetLineSpacing(150); },
         [](QTextCursor& c) {
             c.mergeBlockFormat(blockFormat([](QTextBlockFormat& f) {
                 f.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
             }));
         }},
    };
    return list;
}

// The best of the runs of one command and its undo, in milliseconds.
double timeOurs(int paragraphs, const Command& c, int runs) {
    // Larger than any real run, so the first run replaces it.
    double best = 1e9;
    // One document serves all the runs, which works because each run undoes its change and leaves
    // the text as it was for the next.
    Ours o(paragraphs);
    for (int i = 0; i < runs; ++i) {
        // The selection is made before the clock starts, so the time is that of the command and
        // its undo.
        o.editor.SelectAll();
        QElapsedTimer t;
        t.start();
        c.ours(o.format);
        o.editor.Undo();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

double timePeer(int paragraphs, const Command& c, int runs) {
    double best = 1e9;
    Peer p(paragraphs);
    for (int i = 0; i < runs; ++i) {
        // A new cursor for each run selects the document again, also outside the timed part.
        QTextCursor cursor(p.edit.document());
        cursor.select(QTextCursor::Document);
        QElapsedTimer t;
        t.start();
        c.peer(cursor);
        p.edit.document()->undo();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // A count of 0, a negative one or a word that isn't a number ends up as 1 run; without an
    // argument there are 5.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::printf("%-20s %12s %12s %7s %12s %12s %7s %8s\n", "command", "ours 500", "peer 500",
                "ratio", "ours 5000", "peer 5000", "ratio", "growth");
    for (const Command& c : commands()) {
        // Each call builds its own document, so no command sees what an earlier one left behind.
        const double o500 = timeOurs(500, c, runs), p500 = timePeer(500, c, runs);
        const double o5000 = timeOurs(5000, c, runs), p5000 = timePeer(5000, c, runs);
        // A ratio below 1 means that ours was faster. The growth compares ours at 5000 and at 500
        // paragraphs: 2 ms and 20 ms give 10.0, which is linear growth for ten times the text.
        std::printf("%-20s %9.2f ms %9.2f ms %7.2f %9.2f ms %9.2f ms %7.2f %8.1f\n", c.name, o500,
                    p500, o500 / p500, o5000, p5000, o5000 / p5000, o5000 / o500);
    }
    return 0;
}
