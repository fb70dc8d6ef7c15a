// The code editor control: a plain-text editor with a gutter, bookmarks, a right margin, the
// usual code editing options and syntax colouring.
#pragma once

#include <array>
#include <memory>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace fxn::syntax {
class Highlighter;
}

namespace fxn::codeedit {

enum Option : unsigned {
    eoAutoIndent = 1u << 0,
    eoEnhanceHomeKey = 1u << 1,
    eoEnhanceEndKey = 1u << 2,
    eoRightMouseMovesCursor = 1u << 3,
    eoShowSpecialChars = 1u << 4,
    eoSmartTabs = 1u << 5,
    eoSmartTabDelete = 1u << 6,
    eoTrimTrailingSpaces = 1u << 7,
    eoTabsToSpaces = 1u << 8,
    eoDragDropEditing = 1u << 9,
    eoGroupUndo = 1u << 10,
    eoScrollPastEol = 1u << 11,
    eoShowScrollHint = 1u << 12,
};

struct GutterSettings {
    bool Visible = true;
    bool ShowLineNumbers = true;
    bool LeadingZeros = false;
    bool StartAtZero = false;
    bool AutoSize = true;
    bool UseFontStyle = false;  // the gutter's own font; else the editor's
    QFont Font;
};

class CodeEditor : public QPlainTextEdit {
public:
    explicit CodeEditor(QWidget* parent = nullptr);
    ~CodeEditor() override;

    unsigned Options() const { return options_; }
    void SetOptions(unsigned options);

    void SetEditorFont(const QString& family, int pointSize);
    GutterSettings& Gutter() { return gutter_; }
    void ApplyGutter();
    // The gutter's text for a line (0-based block number).
    QString LineNumberText(int block) const;
    int GutterWidth() const;

    int RightMargin() const { return rightMargin_; }
    void SetRightMargin(int column);
    int ExtraLineSpacing() const { return extraSpacing_; }
    void SetExtraLineSpacing(int pixels);
    int TabWidth() const { return tabWidth_; }
    void SetTabWidth(int characters);
    bool WordWrap() const { return lineWrapMode() != NoWrap; }
    void SetWordWrap(bool on) { setLineWrapMode(on ? WidgetWidth : NoWrap); }

    bool BookmarkKeys() const { return bookmarkKeys_; }
    void SetBookmarkKeys(bool on) { bookmarkKeys_ = on; }
    bool BookmarksVisible() const { return bookmarksVisible_; }
    void SetBookmarksVisible(bool on);
    // The line (0-based) of bookmark 0..9, -1 when not set.
    int Bookmark(int number) const;
    void ToggleBookmark(int number);
    void GotoBookmark(int number);

    // Colours the lines with the highlighter (owned); none removes the colours.
    void SetHighlighter(std::unique_ptr<syntax::Highlighter> highlighter);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    class GutterArea;
    class Colouring;
    friend class GutterArea;

    void paintGutter(QPaintEvent* e);
    void updateGutterGeometry();
    void newLine();
    void indentOrTab();
    void smartBackspace();
    void homeKey(bool select);
    void endKey(bool select);
    QString indentOf(const QString& line) const;

    unsigned options_ = 0;
    GutterSettings gutter_;
    std::unique_ptr<GutterArea> gutterWidget_;
    std::unique_ptr<Colouring> colouring_;
    int rightMargin_ = 80;
    int extraSpacing_ = 0;
    int tabWidth_ = 4;
    bool bookmarkKeys_ = true;
    bool bookmarksVisible_ = true;
    std::array<QTextCursor, 10> bookmarks_;  // cursors follow the edits
};

}  // namespace fxn::codeedit
