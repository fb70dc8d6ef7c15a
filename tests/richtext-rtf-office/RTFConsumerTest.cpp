// Our RTF read by real consumers: LibreOffice converts every fixture in one batch (to text, and
// the structural fixtures to DOCX, which pandoc then shows as JSON), and pandoc's RTF reader
// reads each fixture without an error. Skipped when the tools are missing. Set
// FXN_RTF_KEEP to a folder to keep the fixtures and conversions for viewing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <map>

#include "richtext/RVText.h"
#include "tests/richtext-rtf/RTFFixtures.h"

namespace fxn::test {
namespace {

// Documents are built in memory, saved as RTF once for the suite, and handed to external programs,
// whose output the tests then inspect. SetUpTestSuite does the slow part: it fills the fixture
// map, writes one file per entry and waits for both LibreOffice runs to end. The tests share that
// map and the working folder and change neither, so their order does not matter. A map key is also
// the stem of every file made from that fixture, and its "random" prefix selects the fixtures for
// one of the tests.
struct Fixture {
    std::unique_ptr<RDoc> doc = std::make_unique<RDoc>();
    bool structural = false;  // also converted to DOCX and checked with pandoc
};

// The callback changes a default font before it is stored, so each caller names only what differs.
// The returned index is the style number for AddText and addRun; style 0 exists already, so the
// first call gives 1.
int textStyle(RDoc& d, std::function<void(TFontInfo&)> set) {
    TFontInfo f;
    set(f);
    return d.addTextStyle(f);
}

// AddText begins a paragraph, while addRun continues the paragraph of the last item. The
// comparison with the plain text writer depends on this, since each paragraph or line break has to
// come back as one line end.
void textFixture(RDoc& d) {
    TParaInfo h1;
    h1.OutlineLevel = 1;
    const int head = d.addParaStyle(h1);
    const int big = textStyle(d, [](TFontInfo& f) {
        f.SizeDouble = 32;
        f.Style.Include(fsBold);
    });
    const int it = textStyle(d, [](TFontInfo& f) {
        f.Style.Include(fsItalic);
        f.Color = clRed;
    });
    const int link = textStyle(d, [](TFontInfo& f) {
        f.Jump = true;
        f.Style.Include(fsUnderline);
        f.Color = clBlue;
    });
    const int cyr = textStyle(d, [](TFontInfo& f) {
        f.FontName = QStringLiteral("Times New Roman");
        f.Charset = 204;
    });
    // Braces and the backslash are RTF syntax, so this heading reads back unchanged only if the
    // writer escapes all three.
    d->AddText(QStringLiteral("Chapter {one} \\ done"), big, head);
    d->AddText(QStringLiteral("Plain, "), 0, 0);
    addRun(*d, QStringLiteral("italic red"), it);
    addRun(*d, QStringLiteral(" and "), 0);
    addRun(*d, QStringLiteral("a link"), link);
    // addRun returns nothing, so the link target is set through the last item, which has to happen
    // before the next run is added.
    d->GetItem(d->ItemCount() - 1)->Tag = QStringLiteral("https://example.org/a b?x=1#frag");
    addRun(*d, QStringLiteral("."), 0);
    // SetBR turns the new paragraph into a new line of the paragraph before it.
    d->AddText(QStringLiteral("After a line break"), 0, 0).SetBR(true);
    // The literal is split after \xA7 because a hex escape takes every hex digit that follows:
    // joined to "ais", the "a" would become part of the escape.
    d->AddText(QString::fromUtf8("Fran\xC3\xA7"
                                 "ais \xE2\x80\x94 \xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE"
                                 "\xBD\xCE\xB9\xCE\xBA\xCE\xAC"),
               0, 0);
    d->AddText(QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"), cyr, 0);
    // The four-byte UTF-8 sequence becomes two UTF-16 units in the QString, so this paragraph also
    // covers characters that need a surrogate pair.
    d->AddText(QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D "
                                 "\xF0\x9F\x98\x80 smile"),
               0, 0);
}

// The marker starts a paragraph of its own, and the item's text is expected to follow through
// addRun. The start value is meant for markers with reset set.
TRVMarkerItemInfo& addMarker(TCustomRVData& d, int list, int level, bool reset = false,
                             int start = 1) {
    auto m = std::make_unique<TRVMarkerItemInfo>(&d);
    m->ListNo = list;
    m->Level = level;
    m->Reset = reset;
    m->StartFrom = start;
    // The reference is taken before the move. It stays valid because only ownership passes to the
    // document; the item itself stays where it is on the heap.
    auto& ref = *m;
    d.AddItem(std::move(m), 0);
    return ref;
}

// Each part built here has a matching check in StructureSurvivesThroughDocx, so a change to a
// text, number or span here needs the same change there.
void structureFixture(RDoc& d) {
    TRVListInfo numbers;
    numbers.Levels.resize(2);
    numbers.Levels[0].ListType = rvlstDecimal;
    // "%0:s" stands for the number of level 0 and "%1:s" for that of level 1, so the first level
    // shows "1." and the nested one "a)".
    numbers.Levels[0].FormatString = QStringLiteral("%0:s.");
    numbers.Levels[0].LeftIndent = 24;
    numbers.Levels[1].ListType = rvlstLowerAlpha;
    numbers.Levels[1].FormatString = QStringLiteral("%1:s)");
    numbers.Levels[1].LeftIndent = 48;
    TRVListInfo bullets;
    bullets.Levels.resize(1);
    bullets.Levels[0].FormatString = QString(QChar(0x2022));
    bullets.Levels[0].LeftIndent = 24;
    bullets.Levels[0].Font = TRVMarkerFont();
    bullets.Levels[0].Font->Name = QStringLiteral("Symbol");
    // Markers refer to lists by their position here: 0 is the numbered list, 1 the bullets.
    d.style->ListStyles = {numbers, bullets};
    auto& first = d->AddText(QStringLiteral("Intro"), 0, 0);
    first.Checkpoint = std::make_unique<TRVCPInfo>();
    // The name has a space, but the link at the end and the expected JSON use "intro_mark": the
    // exported bookmark name is expected to have an underscore instead.
    first.Checkpoint->Name = QStringLiteral("intro mark");
    addMarker(*d, 0, 0);
    addRun(*d, QStringLiteral("first"), 0);
    addMarker(*d, 0, 0);
    addRun(*d, QStringLiteral("second"), 0);
    addMarker(*d, 0, 1);
    addRun(*d, QStringLiteral("sub"), 0);
    d->AddText(QStringLiteral("Between"), 0, 0);
    // The restart comes after an ordinary paragraph and gives 7 where plain counting would give 3,
    // so a lost restart shows in the JSON.
    addMarker(*d, 0, 0, true, 7);
    addRun(*d, QStringLiteral("seventh"), 0);
    addMarker(*d, 1, 0);
    addRun(*d, QStringLiteral("bullet"), 0);
    auto t = std::make_unique<TRVTableItemInfo>(d.doc.get(), 3, 3);
    // A new cell already holds one item, whose text is set in place. This runs before the merges,
    // while every cell of the grid still exists, so no null check is needed.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t->Cell(r, c)->GetItem(0)->ItemText = QStringLiteral("r%1c%2").arg(r).arg(c);
    // The arguments are row, column, column span and row span: the first call joins r0c0 with
    // r0c1, the second r1c2 with r2c2.
    t->MergeCells(0, 0, 2, 1);
    t->MergeCells(1, 2, 1, 2);
    t->BorderWidth = 1;
    t->BorderStyle = 2;
    t->BorderColor = clBlack;
    t->CellBorderWidth = 1;
    t->CellBorderStyle = 2;
    t->CellBorderColor = clBlack;
    d->AddItem(std::move(t), 0);
    d->AddText(QStringLiteral("Noted"), 0, 0);
    auto fn = std::make_unique<TRVFootnoteItemInfo>(d.doc.get());
    // Clearing first makes the reference mark the note's first item; the text then joins the
    // mark's paragraph.
    fn->Document->Clear();
    fn->Document->AddItem(std::make_unique<TRVNoteReferenceItemInfo>(fn->Document.get()), 0);
    addRun(*fn->Document, QStringLiteral(" footnote text"), 0);
    // Paragraph -1 keeps the note in the line of "Noted". The note is filled beforehand because fn
    // is empty after the move.
    d->AddItem(std::move(fn), -1);
    addRun(*d, QStringLiteral(" and "), 0);
    auto link = textStyle(d, [](TFontInfo& f) { f.Jump = true; });
    addRun(*d, QStringLiteral("back"), link);
    d->GetItem(d->ItemCount() - 1)->Tag = QStringLiteral("#intro_mark");
}

// Small random documents of every item kind, nested and hidden parts, control and non-BMP
// characters.
void randomFixture(RDoc& d, quint32 seed, int depth = 0, TCustomRVData* into = nullptr) {
    // The generator's sequence depends only on the seed, so a failing fixture can be found again
    // by its number. Nested calls get a seed drawn from their parent's generator.
    QRandomGenerator g(seed);
    TCustomRVData& data = into ? *into : *d.doc;
    // Only the outermost call adds styles, so nested parts share them. The order matters: text
    // style 0 is plain, 1 hidden and 2 the link, and the draws of bounded(3) and the literal 2
    // below rely on it.
    if (!into) {
        TFontInfo hidden;
        hidden.Options.Include(rvteoHidden);
        d.addTextStyle(hidden);
        TFontInfo link;
        link.Jump = true;
        d.addTextStyle(link);
        TRVListInfo list;
        list.Levels.resize(2);
        list.Levels[1].ListType = rvlstDecimal;
        list.Levels[1].FormatString = QStringLiteral("%1:s.");
        d.style->ListStyles = {list};
    }
    auto text = [&]() {
        static const char16_t pool[] = {u'a', u'B', u' ',   u'{',   u'}',   u'\\',  u'"', 0x1,
                                        0x1F, 0xE9, 0x4E2D, 0x2014, 0xD83D, 0xDE00, u'x', 0xA0};
        QString s;
        // The upper bound is exclusive, so 1 to 7 characters are drawn.
        const int n = g.bounded(1, 8);
        for (int i = 0; i < n; ++i) {
            const char16_t c = pool[g.bounded(int(std::size(pool)))];
            s += QChar(c);
            // No half of a surrogate pair is left alone. Drawing 0xD83D appends its partner at
            // once; a 0xDE00 drawn by itself is taken off again, even right after a full pair,
            // because the unit before it is then 0xDE00. The text can thus be shorter than n, or
            // empty.
            if (c == 0xD83D) s += QChar(0xDE00);
            if (c == 0xDE00 && (s.size() < 2 || s[s.size() - 2] != QChar(0xD83D))) s.chop(1);
        }
        return s;
    };
    const int paras = g.bounded(2, 6);
    for (int p = 0; p < paras; ++p) {
        // Kinds 6 to 8 are the table, the endnote and the text box. Leaving them out from depth 2
        // on ends the recursion, so content nests at most two levels below the main text.
        const int kind = g.bounded(depth > 1 ? 6 : 9);
        switch (kind) {
            case 0:
            case 1:
                data.AddText(text(), g.bounded(3), 0);
                addRun(data, text(), g.bounded(3));
                break;
            case 2:
                addMarker(data, 0, g.bounded(2), g.bounded(2) == 0, 3);
                addRun(data, text(), 0);
                break;
            case 3:
                data.AddText(text(), 0, 0);
                data.AddItem(std::make_unique<TRVTabItemInfo>(&data), -1);
                data.AddText(text(), 0, 0).SetBR(true);
                break;
            case 4: {
                auto line = std::make_unique<TRVBreakItemInfo>(&data);
                line->Hidden = g.bounded(2) == 0;
                data.AddItem(std::move(line), 0);
                break;
            }
            case 5:
                // The target gets random text as well, so quotes, braces, backslashes and control
                // characters also reach the link's address.
                data.AddText(text(), 2, 0).Tag = QStringLiteral("http://x.org/#") + text();
                break;
            case 6: {
                auto t = std::make_unique<TRVTableItemInfo>(&data, 2, 2);
                // Merging comes before filling, so the list of cells below already reflects the
                // merge and no random content passes through it.
                if (g.bounded(2)) t->MergeCells(0, 0, 2, 1);
                for (TCustomRVData* cell : t->GetSubRVDataList())
                    randomFixture(d, g.generate(), depth + 1, cell);
                t->Hidden = g.bounded(3) == 0;
                data.AddItem(std::move(t), 0);
                break;
            }
            case 7: {
                data.AddText(text(), 0, 0);
                auto n = std::make_unique<TRVEndnoteItemInfo>(&data);
                randomFixture(d, g.generate(), depth + 1, n->Document.get());
                data.AddItem(std::move(n), -1);
                break;
            }
            default: {
                data.AddText(text(), 0, 0);
                auto box = std::make_unique<TRVTextBoxItemInfo>(&data);
                box->Document->AddText(text(), 0, 0);
                data.AddItem(std::move(box), -1);
            }
        }
    }
}

// Counts the braces that act as group marks, skipping escaped ones and binary data. In "{a\}b}"
// the middle brace is skipped and the depth goes 1, 0.
bool bracesBalance(const QByteArray& r) {
    int depth = 0;
    for (qsizetype i = 0; i < r.size(); ++i) {
        const char c = r[i];
        if (c == '\\') {
            // The bytes after \bin are raw and may contain braces or backslashes, so they are
            // jumped over by their count.
            if (r.mid(i, 4) == "\\bin") {
                qsizetype j = i + 4;
                qint64 n = 0;
                while (j < r.size() && std::isdigit(uchar(r[j]))) n = n * 10 + (r[j++] - '0');
                // This lands on the last data byte, and the loop's increment steps past it. For
                // "\bin3 abc}" from 0, j stops at 5, n is 3, i becomes 8, and the next character
                // read is the brace at 9.
                i = j + n;  // the space after the count is part of the control word
                continue;
            }
            // For an escaped brace this skips the brace; for a control word it skips just the
            // first letter, which cannot affect the count.
            ++i;
            continue;
        }
        if (c == '{') ++depth;
        // A group closed before it was opened fails at once, so "}{" is rejected although its
        // counts are equal.
        if (c == '}' && --depth < 0) return false;
    }
    return depth == 0;
}

// Removes differences that are not text: a byte order mark, the kind of line end, and line ends at
// the very end.
QString normalise(QString s) {
    if (s.startsWith(QChar(0xFEFF))) s.remove(0, 1);
    // Pairs go first; otherwise the single replacement below would leave two line ends for each
    // "\r\n".
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(u'\r', u'\n');
    while (s.endsWith(u'\n')) s.chop(1);
    return s;
}

QString ourText(TRVDocument& d) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    RVSaveTextToStreamW(d, b, {}, 80, false, false);
    const QByteArray& raw = b.data();
    // The writer's bytes are read as UTF-16, two per unit, hence the halved size.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2);
}

QByteArray run(const QString& program, const QStringList& args, const QString& dir,
               int* exitCode = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir);
    p.start(program, args);
    p.waitForFinished(240000);
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Both streams are returned, output first. A caller that parses the result, as docxJson does,
    // needs a program that writes nothing to standard error.
    return p.readAllStandardOutput() + p.readAllStandardError();
}

class RTFConsumers : public ::testing::Test {
protected:
    // Without LibreOffice this returns early and leaves the map and folder null; SetUp then skips
    // each test before its body can use them.
    static void SetUpTestSuite() {
        soffice_ = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        pandoc_ = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
        if (soffice_.isEmpty()) return;
        dir_ = new QTemporaryDir;
        const QByteArray keep = qgetenv("FXN_RTF_KEEP");
        // A folder from the environment is outside the temporary directory, so it outlives the
        // suite.
        path_ = keep.isEmpty() ? dir_->path() : QString::fromLocal8Bit(keep);
        QDir().mkpath(path_);
        fixtures_ = new std::map<QString, Fixture>;
        textFixture(*(*fixtures_)[QStringLiteral("text")].doc);
        // operator[] creates the entry on first use, and references into a std::map stay valid
        // while later fixtures are inserted.
        auto& s = (*fixtures_)[QStringLiteral("structure")];
        structureFixture(*s.doc);
        s.structural = true;
        // The number is padded to two digits, giving random01 to random12.
        for (quint32 seed = 1; seed <= 12; ++seed)
            randomFixture(
                *(*fixtures_)[QStringLiteral("random%1").arg(seed, 2, 10, QChar(u'0'))].doc, seed);
        QStringList rtfFiles, docxFiles;
        for (auto& [name, f] : *fixtures_) {
            QFile out(path_ + u'/' + name + QStringLiteral(".rtf"));
            out.open(QIODevice::WriteOnly);
            out.write(rtf(**f.doc));
            // Closing flushes the file, which has to happen before it is copied and before the
            // converters read it.
            out.close();
            rtfFiles << name + QStringLiteral(".rtf");
            if (f.structural) {
                QDir().mkpath(path_ + QStringLiteral("/docx"));
                QFile::copy(out.fileName(), path_ + QStringLiteral("/docx/") + name + ".rtf");
                docxFiles << QStringLiteral("docx/") + name + ".rtf";
            }
        }
        // One LibreOffice process for all text conversions and one for the DOCX ones, run at
        // the same time, each with a profile of its own.
        auto start = [&](const QString& profile, const QString& filter, const QString& outdir,
                         const QStringList& files) {
            auto* p = new QProcess;
            p->setWorkingDirectory(path_);
            // The profile is passed as a file URL, so path_ has to be absolute. Instances sharing
            // a profile would not run separately: the second would pass its files to the first.
            p->start(soffice_,
                     QStringList{
                         QStringLiteral("-env:UserInstallation=file://") + path_ + u'/' + profile,
                         QStringLiteral("--headless"), QStringLiteral("--convert-to"), filter,
                         QStringLiteral("--outdir"), outdir} +
                         files);
            return p;
        };
        QProcess* text = start(QStringLiteral("profile1"),
                               QStringLiteral("txt:Text (encoded):UTF8"), path_, rtfFiles);
        QProcess* docx = start(QStringLiteral("profile2"), QStringLiteral("docx"),
                               path_ + QStringLiteral("/docx"), docxFiles);
        for (QProcess* p : {text, docx}) {
            // A failed or unfinished conversion is not reported here; it shows later as a missing
            // output file. Deleting a process that is still running kills it.
            p->waitForFinished(300000);
            delete p;
        }
    }
    static void TearDownTestSuite() {
        // Both pointers are null when the setup returned early, which delete accepts. Deleting the
        // directory object removes the temporary folder.
        delete fixtures_;
        delete dir_;
        fixtures_ = nullptr;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (soffice_.isEmpty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    }
    static QString converted(const QString& name, const QString& ext) {
        QFile f(path_ + u'/' + name + u'.' + ext);
        // A missing file gives an empty string, which the calling test reports as a failed
        // conversion.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll());
    }
    static QJsonDocument docxJson(const QString& name) {
        if (pandoc_.isEmpty()) return {};
        return QJsonDocument::fromJson(
            run(pandoc_,
                {QStringLiteral("-f"), QStringLiteral("docx"), QStringLiteral("-t"),
                 QStringLiteral("json"), QStringLiteral("docx/") + name + ".docx"},
                path_));
    }

    static inline QString soffice_, pandoc_, path_;
    static inline QTemporaryDir* dir_ = nullptr;
    static inline std::map<QString, Fixture>* fixtures_ = nullptr;
};

TEST_F(RTFConsumers, TextEqualsOurPlainTextWriter) {
    const QString lo = normalise(converted(QStringLiteral("text"), QStringLiteral("txt")));
    ASSERT_FALSE(lo.isEmpty());
    const QString ours = normalise(ourText(*(*fixtures_)[QStringLiteral("text")].doc->doc));
    EXPECT_EQ(lo.toStdString(), ours.toStdString());
}

TEST_F(RTFConsumers, RandomDocumentsBalanceAndConvert) {
    for (auto& [name, f] : *fixtures_) {
        if (!name.startsWith(QLatin1String("random"))) continue;
        // The document is saved again for the brace check, while the conversion is judged only by
        // whether its text file exists.
        const QByteArray r = rtf(**f.doc);
        EXPECT_TRUE(bracesBalance(r)) << name.toStdString();
        EXPECT_TRUE(QFile::exists(path_ + u'/' + name + QStringLiteral(".txt")))
            << name.toStdString() << " was not converted";
    }
}

TEST_F(RTFConsumers, StructureSurvivesThroughDocx) {
    if (pandoc_.isEmpty()) GTEST_SKIP() << "pandoc is not installed";
    // Passing the JSON through Qt sorts the object keys and removes the spaces. The expected
    // fragments below rely on both, such as "c" coming before "t".
    const QByteArray json = docxJson(QStringLiteral("structure")).toJson(QJsonDocument::Compact);
    ASSERT_FALSE(json.isEmpty());
    // Lists: the numbered list, its restart at 7, the nested lettered level, the bullets.
    EXPECT_TRUE(json.contains("[[1,{\"t\":\"Decimal\"},{\"t\":\"Period\"}]")) << json.toStdString();
    EXPECT_TRUE(json.contains("[[7,{\"t\":\"Decimal\"}"));
    EXPECT_TRUE(json.contains("[[1,{\"t\":\"LowerAlpha\"}"));
    EXPECT_TRUE(json.contains("\"t\":\"BulletList\""));
    // The table keeps its merges: a cell spanning two columns and one spanning two rows.
    EXPECT_TRUE(json.contains("\"t\":\"Table\""));
    // The two numbers before the content are row span and column span, so 1,2 is the wide cell and
    // 2,1 below is the tall one.
    EXPECT_TRUE(json.contains("},1,2,[{\"c\":[{\"c\":\"r0c0\",\"t\":\"Str\"}],\"t\":\"Plain\"}]]"))
        << "column span";
    EXPECT_TRUE(json.contains("},2,1,[{\"c\":[{\"c\":\"r1c2\",\"t\":\"Str\"}],\"t\":\"Plain\"}]]"))
        << "row span";
    // The footnote and the bookmark with the link to it.
    EXPECT_TRUE(json.contains("\"t\":\"Note\""));
    EXPECT_TRUE(json.contains("\"c\":\"footnote\""));
    EXPECT_TRUE(json.contains("\"intro_mark\""));
    EXPECT_TRUE(json.contains("\"#intro_mark\""));
}

TEST_F(RTFConsumers, PandocReadsEveryFixture) {
    if (pandoc_.isEmpty()) GTEST_SKIP() << "pandoc is not installed";
    std::vector<std::pair<QString, std::unique_ptr<QProcess>>> running;
    // All readers are started before any is waited for, so they run side by side.
    for (auto& [name, f] : *fixtures_) {
        auto p = std::make_unique<QProcess>();
        p->setWorkingDirectory(path_);
        p->start(pandoc_, {QStringLiteral("-f"), QStringLiteral("rtf"), QStringLiteral("-t"),
                           QStringLiteral("json"), name + QStringLiteral(".rtf")});
        running.emplace_back(name, std::move(p));
    }
    for (auto& [name, p] : running) {
        p->waitForFinished(120000);
        const QByteArray out = p->readAllStandardOutput();
        EXPECT_EQ(p->exitCode(), 0)
            << name.toStdString() << ": " << p->readAllStandardError().left(300).toStdString();
        // Only standard output is parsed, so warnings do not disturb it; this also catches a
        // reader that exits with 0 but prints no JSON.
        EXPECT_FALSE(QJsonDocument::fromJson(out).isNull()) << name.toStdString();
    }
}

}  // namespace
}  // namespace fxn::test
