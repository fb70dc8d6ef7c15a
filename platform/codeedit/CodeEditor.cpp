// The code editor control.
#include "platform/codeedit/CodeEditor.h"

#include <QKeyEvent>
#include <QPainter>
#include <QSyntaxHighlighter>
#include <QTextBlock>

#include "platform/syntax/Syntax.h"

namespace fxn::codeedit {

// The gutter beside the text: line numbers and bookmark marks.
class CodeEditor::GutterArea : public QWidget {
public:
    explicit GutterArea(CodeEditor* editor) : QWidget(editor), editor_(editor) {}
    // Only the width matters; the editor sets the height itself in updateGutterGeometry.
    QSize sizeHint() const override { return QSize(editor_->GutterWidth(), 0); }

protected:
    // The editor does the painting, since the block geometry it needs is protected in
    // QPlainTextEdit.
    void paintEvent(QPaintEvent* e) override { editor_->paintGutter(e); }

private:
    CodeEditor* editor_;
};

// Colours each line from the tokenizer's state at the end of the line above.
class CodeEditor::Colouring : public QSyntaxHighlighter {
public:
    // The tokenizer is created from the language of h_, so h_ has to stay declared before
    // tokenizer_: members are initialised in declaration order.
    Colouring(QTextDocument* doc, std::unique_ptr<syntax::Highlighter> h)
        : QSyntaxHighlighter(doc),
          h_(std::move(h)),
          tokenizer_(h_->language().Create(h_->language())) {
        // Builds one format per attribute in the highlighter's order; a token's Attribute is used
        // as an index into this list.
        for (const syntax::Attribute& a : h_->Attributes()) {
            QTextCharFormat f;
            // Red sits in the lowest byte and blue in the third: 0xFF8000 gives red 0, green 128
            // and blue 255.
            const auto color = [](std::int32_t c) {
                const quint32 v = quint32(c) & 0xFFFFFF;
                return QColor(int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF));
            };
            // Without a colour of its own, the attribute leaves the format unset and the editor's
            // palette shows through.
            if (a.Foreground != syntax::kNoColor && a.Foreground >= 0)
                f.setForeground(color(a.Foreground));
            if (a.Background != syntax::kNoColor && a.Background >= 0)
                f.setBackground(color(a.Background));
            if (a.Style & syntax::kBold) f.setFontWeight(QFont::Bold);
            f.setFontItalic(a.Style & syntax::kItalic);
            f.setFontUnderline(a.Style & syntax::kUnderline);
            f.setFontStrikeOut(a.Style & syntax::kStrikeOut);
            formats_.push_back(f);
        }
    }

protected:
    void highlightBlock(const QString& text) override {
        // Qt reports -1 for the line before the first one, which becomes the tokenizer's state 0.
        tokenizer_->RestoreState(qMax(0, previousBlockState()));
        for (const syntax::Token& t : tokenizer_->Line(text))
            setFormat(t.Start, t.Length, formats_[std::size_t(t.Attribute)]);
        // When this value differs from the stored one, Qt highlights the next line too. That is
        // how opening a multi-line comment recolours the lines below it.
        setCurrentBlockState(tokenizer_->SaveState());
    }

private:
    std::unique_ptr<syntax::Highlighter> h_;
    std::unique_ptr<syntax::Tokenizer> tokenizer_;
    std::vector<QTextCharFormat> formats_;
};

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent) {
    // Created before anything that sets the geometry, because updateGutterGeometry and resizeEvent
    // use it without a check. The unique_ptr deletes it before the base class gets to delete its
    // children.
    gutterWidget_ = std::make_unique<GutterArea>(this);
    // More lines can need more digits, which changes the gutter's width.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateGutterGeometry(); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& r, int dy) {
        // dy is set when the text has scrolled, and the gutter moves by the same amount; otherwise
        // only the strip beside the changed rectangle is repainted.
        if (dy)
            gutterWidget_->scroll(0, dy);
        else
            gutterWidget_->update(0, r.y(), gutterWidget_->width(), r.height());
    });
    SetTabWidth(tabWidth_);
    updateGutterGeometry();
}

// Defined here, where GutterArea and Colouring are complete types, as deleting them through a
// unique_ptr requires.
CodeEditor::~CodeEditor() = default;

void CodeEditor::SetOptions(unsigned options) {
    options_ = options;
    QTextOption o = document()->defaultTextOption();
    // Replaces all flags of the text option, so leaving out eoShowSpecialChars switches the marks
    // off again.
    o.setFlags((options & eoShowSpecialChars)
                   ? QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators
                   : QTextOption::Flags());
    document()->setDefaultTextOption(o);
    setUndoRedoEnabled(true);
}

void CodeEditor::SetEditorFont(const QString& family, int pointSize) {
    QFont f(family);
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    // A size of 0 or less keeps the default size of the new font.
    if (pointSize > 0) f.setPointSize(pointSize);
    setFont(f);
    // Tab stops are stored as a pixel distance, so they have to be worked out again for the new
    // font.
    SetTabWidth(tabWidth_);
    ApplyGutter();
}

void CodeEditor::ApplyGutter() {
    // Set before the geometry is updated, as GutterWidth measures with the gutter's own font.
    gutterWidget_->setFont(gutter_.UseFontStyle ? gutter_.Font : font());
    updateGutterGeometry();
    gutterWidget_->update();
}

QString CodeEditor::LineNumberText(int block) const {
    if (!gutter_.ShowLineNumbers) return {};
    const int number = block + (gutter_.StartAtZero ? 0 : 1);
    if (!gutter_.LeadingZeros) return QString::number(number);
    // The number of the last line sets the padding. With 120 lines, block 6 becomes "007", or
    // "006" when counting starts at zero.
    const int last = qMax(1, blockCount()) - (gutter_.StartAtZero ? 1 : 0);
    return QStringLiteral("%1").arg(number, QString::number(qMax(last, 1)).size(), 10,
                                    QLatin1Char('0'));
}

int CodeEditor::GutterWidth() const {
    if (!gutter_.Visible) return 0;
    // Measures the gutter's font, which may differ from the editor's when UseFontStyle is set.
    const QFontMetrics m(gutterWidget_ ? gutterWidget_->font() : font());
    int digits = 4;
    // With AutoSize, 150 lines take three digits and fewer than ten still take two, so the text
    // does not shift at the tenth line.
    if (gutter_.AutoSize) digits = qMax(2, int(QString::number(qMax(1, blockCount())).size()));
    const int numbers =
        gutter_.ShowLineNumbers ? m.horizontalAdvance(QLatin1Char('9')) * digits : 0;
    // Bookmark marks are squares as high as the font; paintGutter uses the same size for them.
    const int marks = bookmarksVisible_ ? m.height() : 0;
    return 6 + numbers + marks;
}

void CodeEditor::updateGutterGeometry() {
    // The margin moves the text to the right, and the gutter is then laid over the strip this
    // frees. Both use the same GutterWidth, or they would overlap or leave a gap.
    setViewportMargins(GutterWidth(), 0, 0, 0);
    const QRect cr = contentsRect();
    gutterWidget_->setGeometry(QRect(cr.left(), cr.top(), GutterWidth(), cr.height()));
    gutterWidget_->setVisible(gutter_.Visible);
}

void CodeEditor::paintGutter(QPaintEvent* e) {
    QPainter p(gutterWidget_.get());
    p.fillRect(e->rect(), palette().window());
    QTextBlock block = firstVisibleBlock();
    // contentOffset turns the document position into a viewport position, which matches the
    // gutter's because both start at the same top edge.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int markSize = QFontMetrics(gutterWidget_->font()).height();
    while (block.isValid() && top <= e->rect().bottom()) {
        // Covers all the visual lines of a wrapped paragraph; its number is drawn beside the
        // first.
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible()) {
            p.setPen(palette().color(QPalette::WindowText));
            // Numbers start to the right of the marks column, if there is one, and end 4 pixels
            // before the text.
            p.drawText(bookmarksVisible_ ? markSize : 0, top,
                       gutterWidget_->width() - 4 - (bookmarksVisible_ ? markSize : 0), height,
                       Qt::AlignRight, LineNumberText(block.blockNumber()));
            if (bookmarksVisible_) {
                // If several bookmarks are on one line, only the lowest number is drawn.
                for (int n = 0; n < 10; ++n)
                    if (Bookmark(n) == block.blockNumber()) {
                        p.setBrush(QColor(0, 120, 215));
                        p.drawRoundedRect(QRect(1, top + 1, markSize - 2, markSize - 2), 3, 3);
                        p.setPen(Qt::white);
                        p.drawText(QRect(1, top + 1, markSize - 2, markSize - 2), Qt::AlignCenter,
                                   QString::number(n));
                        break;
                    }
            }
        }
        block = block.next();
        top += height;
    }
}

// A column of 0 or less hides the line, as paintEvent then returns early.
void CodeEditor::SetRightMargin(int column) {
    rightMargin_ = column;
    viewport()->update();
}

void CodeEditor::SetExtraLineSpacing(int pixels) {
    extraSpacing_ = qBound(0, pixels, 100);
    // Every paragraph gets the extra height below its lines.
    QTextCursor c(document());
    // The format applies to whole paragraphs, so the entire document is selected. Merging changes
    // the line height and leaves other block properties alone.
    c.select(QTextCursor::Document);
    QTextBlockFormat f;
    f.setLineHeight(extraSpacing_, QTextBlockFormat::LineDistanceHeight);
    c.mergeBlockFormat(f);
}

void CodeEditor::SetTabWidth(int characters) {
    tabWidth_ = qBound(1, characters, 64);
    // Width in characters times the width of a space: 4 characters of 8 pixels put a stop every 32
    // pixels.
    setTabStopDistance(QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')) * tabWidth_);
}

void CodeEditor::SetBookmarksVisible(bool on) {
    bookmarksVisible_ = on;
    // The marks column is part of the gutter's width, so the text has to move with it.
    updateGutterGeometry();
}

// Answers the zero-based line, or -1 for a number out of range or a bookmark not set. Bookmarks
// are text cursors, which Qt moves along with edits, so they stay with their line when lines are
// inserted above.
int CodeEditor::Bookmark(int number) const {
    if (number < 0 || number > 9 || bookmarks_[std::size_t(number)].isNull()) return -1;
    return bookmarks_[std::size_t(number)].blockNumber();
}

void CodeEditor::ToggleBookmark(int number) {
    if (number < 0 || number > 9) return;
    QTextCursor& b = bookmarks_[std::size_t(number)];
    // On the line it already marks, the bookmark is cleared; anywhere else it moves to the caret's
    // line, because each number marks one line.
    if (!b.isNull() && b.blockNumber() == textCursor().blockNumber()) {
        b = QTextCursor();
    } else {
        b = QTextCursor(textCursor().block());
    }
    gutterWidget_->update();
}

void CodeEditor::GotoBookmark(int number) {
    // An unset bookmark leaves the caret where it is.
    if (Bookmark(number) < 0) return;
    QTextCursor c(bookmarks_[std::size_t(number)].block());
    setTextCursor(c);
    ensureCursorVisible();
}

void CodeEditor::SetHighlighter(std::unique_ptr<syntax::Highlighter> highlighter) {
    // The old highlighter leaves the document before the new one is attached, so two never set
    // formats on it at once. Passing null leaves the text uncoloured.
    colouring_.reset();
    if (highlighter) colouring_ = std::make_unique<Colouring>(document(), std::move(highlighter));
}

QString CodeEditor::indentOf(const QString& line) const {
    int k = 0;
    while (k < line.size() && (line[k] == u' ' || line[k] == u'\t')) ++k;
    return line.left(k);
}

// Trimming, the line break and the indent share one edit block, so a single undo takes them all
// back.
void CodeEditor::newLine() {
    QTextCursor c = textCursor();
    c.beginEditBlock();
    const QString line = c.block().text();
    if (options_ & eoTrimTrailingSpaces) {
        // The line being left loses its trailing blanks (only those after the caret's text).
        int end = int(line.size());
        while (end > 0 && (line[end - 1] == u' ' || line[end - 1] == u'\t')) --end;
        // Trims only when the caret is at or after the last visible character. In "foo" with three
        // trailing blanks that means columns 3 to 6; at column 2, "o" would still move to the next
        // line.
        if (end < line.size() && c.positionInBlock() >= end) {
            QTextCursor t(c.block());
            t.setPosition(c.block().position() + end);
            t.setPosition(c.block().position() + int(line.size()), QTextCursor::KeepAnchor);
            t.removeSelectedText();
        }
    }
    // Only blanks left of the caret are copied. With four leading blanks and the caret at 2, the
    // new line gets two and keeps the two it takes along, so the text stays at column 4.
    QString indent =
        (options_ & eoAutoIndent) ? indentOf(line.left(c.positionInBlock())) : QString();
    c.insertBlock();
    c.insertText(indent);
    c.endEditBlock();
    // textCursor() returned a copy, so the editor's caret moves only when it is set back.
    setTextCursor(c);
}

void CodeEditor::indentOrTab() {
    QTextCursor c = textCursor();
    int width = tabWidth_;
    if (options_ & eoSmartTabs) {
        // To the start of the next word of the line above.
        const QString above =
            c.block().previous().isValid() ? c.block().previous().text() : QString();
        const int col = c.positionInBlock();
        // Skips the rest of the word above the caret and then the blanks after it. Under "int
        // value" at column 0, k stops at 5 and the width is 5. If no further word follows, the tab
        // width stays.
        int k = col;
        while (k < above.size() && !above[k].isSpace()) ++k;
        while (k < above.size() && above[k].isSpace()) ++k;
        if (k < above.size() && k > col) width = k - col;
    }
    if (options_ & eoTabsToSpaces || options_ & eoSmartTabs) {
        const int col = c.positionInBlock();
        // Smart tabs insert the whole width, and use spaces even without eoTabsToSpaces. Otherwise
        // the caret goes to the next stop: at column 6 with width 4, that is 4 - 2 = 2 spaces.
        const int spaces = (options_ & eoSmartTabs) ? width : width - col % width;
        c.insertText(QString(spaces, u' '));
    } else {
        c.insertText(QStringLiteral("\t"));
    }
    setTextCursor(c);
}

void CodeEditor::smartBackspace() {
    QTextCursor c = textCursor();
    const QString line = c.block().text();
    const int col = c.positionInBlock();
    // Ordinary deletion applies to a selection, at the start of a line, after visible text, and
    // where a tab stands before the caret, since the steps below count one column per character.
    if (c.hasSelection() || col == 0 || !indentOf(line).startsWith(line.left(col)) ||
        line.left(col).contains(u'\t')) {
        c.deletePreviousChar();
        setTextCursor(c);
        return;
    }
    // Inside the leading blanks: back to the indent of a line above that is less indented.
    int target = 0;
    // Blank lines are skipped, and so are those indented as far as the caret or further. From
    // column 8 under lines indented by 4 and then 8, the target is 4; with no such line it is 0.
    for (QTextBlock b = c.block().previous(); b.isValid(); b = b.previous()) {
        const int ind = int(indentOf(b.text()).size());
        if (!b.text().trimmed().isEmpty() && ind < col) {
            target = ind;
            break;
        }
    }
    c.setPosition(c.block().position() + target, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    setTextCursor(c);
}

void CodeEditor::homeKey(bool select) {
    QTextCursor c = textCursor();
    const int first = int(indentOf(c.block().text()).size());
    // Goes to the first visible character, or to column 0 if already there. With four leading
    // blanks, pressing the key repeatedly alternates between 4 and 0.
    const int target = c.positionInBlock() == first ? 0 : first;
    c.setPosition(c.block().position() + target,
                  select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(c);
}

void CodeEditor::endKey(bool select) {
    QTextCursor c = textCursor();
    const QString line = c.block().text();
    int last = int(line.size());
    while (last > 0 && line[last - 1].isSpace()) --last;
    // The mirror of homeKey: in "foo" with two trailing blanks the caret goes to 3 first and then
    // to 5.
    const int target = c.positionInBlock() == last ? int(line.size()) : last;
    c.setPosition(c.block().position() + target,
                  select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(c);
}

void CodeEditor::keyPressEvent(QKeyEvent* e) {
    // The keypad flag is dropped so that keypad keys pass the exact modifier tests below.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const int key = e->key();
    if (bookmarkKeys_ && key >= Qt::Key_0 && key <= Qt::Key_9 && (mods & Qt::ControlModifier)) {
        if (mods & Qt::ShiftModifier)
            ToggleBookmark(key - Qt::Key_0);
        else
            GotoBookmark(key - Qt::Key_0);
        // The key is used up even if the bookmark is not set, so it does not reach the base class.
        return;
    }
    if (bookmarkKeys_ && (mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier)) {
        // Shifted digits arrive as their symbols on many layouts: map them back by scan order.
        static const QString kShifted = QStringLiteral(")!@#$%^&*(");
        // The position in the string is the digit: "!" is 1 and ")" is 0. A key without text
        // yields a null character, which is not found.
        const int n = int(kShifted.indexOf(e->text().isEmpty() ? QChar() : e->text()[0]));
        if (n >= 0) return ToggleBookmark(n);
    }
    // Shift+Enter is taken too, so it starts a new paragraph and not a soft line break inside the
    // current one, which would throw off line numbers.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(mods & ~Qt::ShiftModifier))
        return newLine();
    // With a selection, Tab goes to the base class instead.
    if (key == Qt::Key_Tab && mods == Qt::NoModifier && !textCursor().hasSelection())
        return indentOrTab();
    if (key == Qt::Key_Backspace && mods == Qt::NoModifier && (options_ & eoSmartTabDelete))
        return smartBackspace();
    // Ctrl+Home is left to the base class, which goes to the start of the document.
    if (key == Qt::Key_Home && (options_ & eoEnhanceHomeKey) && !(mods & Qt::ControlModifier))
        return homeKey(mods & Qt::ShiftModifier);
    if (key == Qt::Key_End && (options_ & eoEnhanceEndKey) && !(mods & Qt::ControlModifier))
        return endKey(mods & Qt::ShiftModifier);
    QPlainTextEdit::keyPressEvent(e);
}

void CodeEditor::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton && (options_ & eoRightMouseMovesCursor)) {
        const QTextCursor at = cursorForPosition(e->position().toPoint());
        const QTextCursor now = textCursor();
        // A click inside the selection keeps it, so a context menu can still act on the selected
        // text.
        if (!now.hasSelection() || at.position() < now.selectionStart() ||
            at.position() > now.selectionEnd())
            setTextCursor(at);
    }
    QPlainTextEdit::mousePressEvent(e);
}

void CodeEditor::resizeEvent(QResizeEvent* e) {
    // The base class goes first, and the gutter is then fitted to the new height.
    QPlainTextEdit::resizeEvent(e);
    updateGutterGeometry();
}

void CodeEditor::paintEvent(QPaintEvent* e) {
    QPlainTextEdit::paintEvent(e);
    if (rightMargin_ <= 0) return;
    QPainter p(viewport());
    // The scroll offset keeps the line with the text. At column 80 with 8-pixel characters and a
    // document margin of 4, it stands at 644 while unscrolled.
    const qreal x = QFontMetricsF(font()).horizontalAdvance(QLatin1Char('x')) * rightMargin_ +
                    contentOffset().x() + document()->documentMargin();
    p.setPen(QColor(192, 192, 192));
    p.drawLine(QPointF(x, 0), QPointF(x, viewport()->height()));
}

}  // namespace fxn::codeedit
