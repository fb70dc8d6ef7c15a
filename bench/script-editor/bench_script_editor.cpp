// Times the script editor offscreen against plain peers.
// - paint: a 20,000-line script (strings, comments, directives, loops) in the script editor's
//   code editor with the script highlighter, and a 20,000-line template page (HTML, <style>,
//   <script>, <% %>) with the template page highlighter, each opened until painted, then paged
//   to the end with each page painted; the peer is a QPlainTextEdit with a regular-expression
//   QSyntaxHighlighter over the same text.
// - build: the script editor window's Build of the script until "[Info] Done." (the run script
//   compares it with "fxn7 script -file" of the same script less a one-line script), after a
//   one-line script's Build.
// - replace: "Yes to All" over one occurrence a line, for the text and for twice the text.
// Usage: bench_script_editor paint|plain|build|replace|write [lines] [folder]
#include <cstdio>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextDocument>

#include "platform/codeedit/CodeEditor.h"
#include "platform/codeedit/CodeSearch.h"
#include "platform/syntax/Syntax.h"
#include "shell/templates/w_Cli_ScriptEditor.h"

using namespace fxn;

namespace {

double ms(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

QString ScriptText(int aLines) {
    QString s = QStringLiteral("var s: String;\nvar n: Integer;\n");
    int k = 0;
    for (int made = 2; made < aLines; made += 5) {
        // "IntToStr" once a line: the text of the "Yes to All" figure.
        s += QStringLiteral(
                 "// block %1: a line comment on IntToStr\n"
                 "{ a brace comment } s := 'a ''quoted'' text ' + IntToStr(%1);\n"
                 "s := \"a double-quoted IntToStr text\";\n"
                 "{$IFDEF NEVER} s := IntToStr(0); {$ENDIF}\n"
                 "for var i := 1 to 1 do n += Length(IntToStr(i));\n")
                 .arg(k++);
    }
    return s + QStringLiteral("PrintLn(IntToStr(n));\n");
}

QString PageText(int aLines) {
    QString s;
    int k = 0;
    for (int made = 0; made < aLines; made += 8) {
        s += QStringLiteral(
                 "<div class=\"block\" id=\"b%1\"><p>Paragraph <b>%1</b> &amp; text</p></div>\n"
                 "<style>\n.block%1 { color: #336699; margin: 0 4px; }\n</style>\n"
                 "<script>\nvar x%1 = \"text\"; // a comment\n</script>\n"
                 "<% PrintLn('<li>' + IntToStr(%1) + '</li>'); %>\n")
                 .arg(k++);
    }
    return s;
}

// The peer's highlighter: a few regular expressions a line, as a plain editor would use.
class RegexHighlighter : public QSyntaxHighlighter {
public:
    explicit RegexHighlighter(QTextDocument* aDoc) : QSyntaxHighlighter(aDoc) {
        const auto rule = [this](const char* aPattern, QColor aColour, bool aBold = false) {
            QTextCharFormat f;
            f.setForeground(aColour);
            if (aBold) f.setFontWeight(QFont::Bold);
            rules.push_back({QRegularExpression(QLatin1String(aPattern),
                                                QRegularExpression::CaseInsensitiveOption),
                             f});
        };
        rule("\\b(var|for|to|do|begin|end|if|then|else|procedure|function|div|class|id)\\b",
             Qt::darkBlue, true);
        rule("'[^']*'|\"[^\"]*\"", Qt::darkRed);
        rule("\\b[0-9]+\\b", Qt::darkMagenta);
        rule("<[^>]*>", Qt::darkCyan);
        rule("\\{[^}]*\\}", Qt::darkGreen);
        rule("//.*$", Qt::darkGreen);
    }

protected:
    void highlightBlock(const QString& aText) override {
        for (const auto& [re, format] : rules) {
            auto it = re.globalMatch(aText);
            while (it.hasNext()) {
                const auto m = it.next();
                setFormat(int(m.capturedStart()), int(m.capturedLength()), format);
            }
        }
    }

private:
    std::vector<std::pair<QRegularExpression, QTextCharFormat>> rules;
};

void Paint(QPlainTextEdit& anEdit) {
    anEdit.viewport()->repaint();
    QApplication::processEvents();
}

// Opened until painted, then paged to the end: "open=ms pages=N paging=ms".
void RunPaint(const QString& aText, bool aOurs, bool aPage) {
    QElapsedTimer t;
    t.start();
    std::unique_ptr<QPlainTextEdit> edit;
    std::unique_ptr<RegexHighlighter> peer;
    if (aOurs) {
        auto* code = new codeedit::CodeEditor;
        code->SetHighlighter(aPage ? syntax::NewTemplatePageHighlighter()
                                   : syntax::NewScriptHighlighter());
        edit.reset(code);
    } else {
        edit = std::make_unique<QPlainTextEdit>();
        peer = std::make_unique<RegexHighlighter>(edit->document());
    }
    edit->resize(900, 700);
    edit->setPlainText(aText);
    edit->show();
    Paint(*edit);
    const double open = ms(t);
    t.restart();
    QScrollBar* bar = edit->verticalScrollBar();
    int pages = 0;
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        Paint(*edit);
        ++pages;
    }
    std::printf("open=%.1f pages=%d paging=%.1f\n", open, pages, ms(t));
}

int ReplaceTime(const QString& aText, double& aMs) {
    QPlainTextEdit edit;
    edit.setPlainText(aText);
    QTextCursor caret(edit.document());
    QElapsedTimer t;
    t.start();
    const auto r = codeedit::CodeSearch::Replace(
        caret, QStringLiteral("IntToStr"), QStringLiteral("IntToString"), {},
        [](const QTextCursor&) { return codeedit::ReplaceAnswer::YesToAll; });
    aMs = ms(t);
    return r.Replaced;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("paint");
    const int lines = argc > 2 ? std::atoi(argv[2]) : 20000;
    if (mode == QLatin1String("write")) {
        // The script for the command line's peer, and a one-line script.
        const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(".");
        QFile big(folder + QStringLiteral("/big.pas")), one(folder + QStringLiteral("/one.pas"));
        if (!big.open(QIODevice::WriteOnly) || !one.open(QIODevice::WriteOnly)) return 1;
        big.write(ScriptText(lines).toUtf8());
        one.write("PrintLn('1');\n");
        return 0;
    }
    if (mode == QLatin1String("paint") || mode == QLatin1String("plain")) {
        const bool ours = mode == QLatin1String("paint");
        std::printf("script ");
        RunPaint(ScriptText(lines), ours, false);
        std::printf("page ");
        RunPaint(PageText(lines), ours, true);
        return 0;
    }
    if (mode == QLatin1String("replace")) {
        double one = 0, two = 0;
        const QString text = ScriptText(lines);
        const int n1 = ReplaceTime(text, one);
        const int n2 = ReplaceTime(text + text, two);
        std::printf("replaced=%d ms=%.1f replaced2=%d ms2=%.1f\n", n1, one, n2, two);
        return 0;
    }
    if (mode == QLatin1String("build")) {
        TwinScriptEditor w;
        w.resize(900, 700);
        w.show();
        QApplication::processEvents();
        // A one-line script built first: its cost (the host's set-up) is what the peer's
        // one-line run takes out of the command line's figure.
        w.synEditor->setPlainText(QStringLiteral("PrintLn('1');"));
        w.actnScriptBuild->trigger();
        w.synEditor->setPlainText(ScriptText(lines));
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        w.actnScriptBuild->trigger();
        const QStringList out = w.Lines().Lines();
        const double build = ms(t);
        std::printf("build=%.1f lines=%d done=%d\n", build, int(out.size()),
                    int(!out.isEmpty() && out.last() == QLatin1String("[Info] Done.")));
        return 0;
    }
    return 2;
}
