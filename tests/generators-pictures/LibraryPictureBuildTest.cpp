// Library pictures while a build runs: twenty topics show one large library picture. The HTML
// build reads none of its bytes, the PDF and Word builds read them only for each showing they
// paint or save, and every build gives what it gives when each showing's picture is read whole.
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include "ReportProject.h"
#include "core/base/u_Fxn_Utils.h"
#include "generators/u_Fxn_GeneratorGraphic.h"
#include "generators/u_Fxn_GeneratorProject.h"
#include "platform/zip/ZipArchive.h"

using namespace fxn;
using namespace fxn::test;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{' << l.join(QStringLiteral(", ")).toStdString() << '}';
}
QT_END_NAMESPACE

namespace {

constexpr int kTopics = 20;

// A picture that compresses badly (so that its bytes are large) and decodes to itself.
QByteArray largePng() {
    QImage image(900, 700, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * y) % 251, (x ^ y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What a build gave: its folder, its files (relative), the bytes of each, and the library
// picture loads of the run.
struct Output {
    QString folder;
    QStringList files;
    QMap<QString, QByteArray> bytes;
    int bindings = 0, contents = 0;
};

class LibraryPictureBuilds : public ReportProject {
protected:
    void SetUp() override {
        ReportProject::SetUp();
        CopyDirectoryTree(built("html"), root + "templates/html/shipped/");
        TFxnTemplates::Global()->UpdateTemplateList();
        FxnUpdateGeneratorEnvironment(TFxnGeneratorBase::DefaultEnvironment());
        TFxnLibraryItems& library = connection->LibraryItems();
        picture = library.CreateItem();
        library.SetItemKind(picture, 1);
        library.SetItemSource(picture, 1);
        library.SetItemCaption(picture, "Diagram");
        library.SetItemExtension(picture, "png");
        library.SetItemContentFromBytes(picture, largePng());
        for (int k = 1; k <= kTopics; ++k) {
            const QString id =
                topic(QStringLiteral("Topic %1").arg(k), QStringLiteral("t%1").arg(k));
            showPicture(id, QStringLiteral("Text of topic %1.").arg(k));
        }
    }
    // A paragraph of text, then the library picture on a line of its own.
    void showPicture(const QString& aTopicId, const QString& aText) {
        TFxnEditor& f = TFxnEditor::Instance();
        TRVEditor* e = f.CreateTemporaryEditor();
        TRVDocument& d = e->Document();
        d.RootProperties.UseStyleTemplates = false;
        d.Clear();
        d.AddText(aText, 0, 0);
        auto item = std::make_unique<TRVGraphicItemInfo>(&d);
        item->StyleNo = rvsPicture;
        item->ItemText = picture;
        item->Image =
            TRVGraphicObject::FromData(connection->LibraryItems().GetItemContent(picture)->data());
        d.AddItem(std::move(item), 0);
        f.MoveCarretToEnd(e);
        f.SetAsTopicContent(e, aTopicId);
        f.DestroyTemporaryEditor(e);
    }
    // Builds a kind into a folder of its own; `whole` builds as if the run offered no deferred
    // pictures (its hook emptied at the run's first log line), so each showing is read whole.
    Output compile(const char* kind, const QString& aFile, const QString& aTemplate, bool whole) {
        const QString folder = out + kind + (whole ? "/whole/" : "/deferred/");
        std::unique_ptr<TFxnGeneratorBase> g = generator(kind);
        if (whole) {
            g->OnLog = [this, log = g->OnLog](TFxnGeneratorBase* b, const QString& s,
                                              TFxnGeneratorLogType t) {
                // the run installed its build before its first line: empty its hook there
                const_cast<TFxnRunningBuild&>(FxnRunningBuild()).GetLibraryPicture = nullptr;
                log(b, s, t);
            };
        }
        const TFxnGeneratorGraphic::TFxnLoadTally before = TFxnGeneratorGraphic::Loads();
        EXPECT_TRUE(g->Compile(folder + aFile, aTemplate)) << log().toStdString();
        Output o;
        o.folder = folder;
        o.bindings = TFxnGeneratorGraphic::Loads().Binding - before.Binding;
        o.contents = TFxnGeneratorGraphic::Loads().Content - before.Content;
        o.files = filesBelow(folder);
        for (const QString& file : o.files) o.bytes[file] = readFile(folder + file);
        return o;
    }

    QString picture;
};

// The entries of a zip file under a folder, with their bytes.
QMap<QString, QByteArray> zipped(const QString& aFile, const QString& aFolder) {
    QMap<QString, QByteArray> entries;
    zip::Archive archive(aFile);
    for (int i = 0; i < archive.Count(); ++i)
        if (archive.At(i).Name.startsWith(aFolder)) entries[archive.At(i).Name] = archive.Read(i);
    return entries;
}

}  // namespace

TEST_F(LibraryPictureBuilds, ShowingsAreReadOnlyToPaintOrSaveAndTheOutputsStayTheSame) {
    struct Case {
        const char* kind;
        const char* file;
        const char* templateKind;
        int contents;  // loads of the picture's bytes: one per showing painted or saved
    };
    const Case cases[] = {
        {"html", "index.html", "html", 0},
        {"pdf", "guide.pdf", "pdf", kTopics},
        {"word", "guide.docx", "word", kTopics},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString templ = shipped(c.templateKind);
        const Output whole = compile(c.kind, c.file, templ, true);
        const Output deferred = compile(c.kind, c.file, templ, false);
        // Size, format and extension read once for the run.
        EXPECT_EQ(deferred.bindings, 1);
        EXPECT_EQ(deferred.contents, c.contents);
        EXPECT_EQ(whole.bindings + whole.contents, 0);
        EXPECT_EQ(deferred.files, whole.files);
        const QString wholeFile = whole.folder + c.file;
        const QString deferredFile = deferred.folder + c.file;
        if (QLatin1String(c.kind) == "html") {
            // The library copy, once, with the same bytes; every page shows it.
            const QStringList copies = deferred.files.filter(QRegularExpression("^lib/"));
            ASSERT_EQ(copies.size(), 1) << deferred.files.join(u' ').toStdString();
            EXPECT_EQ(deferred.bytes[copies[0]], whole.bytes[copies[0]]);
            EXPECT_TRUE(QImage::fromData(deferred.bytes[copies[0]]).size() == QSize(900, 700));
            for (int k = 1; k <= kTopics; ++k) {
                const QString page = QStringLiteral("t%1.html").arg(k);
                EXPECT_TRUE(deferred.bytes[page].contains(copies[0].toUtf8()))
                    << page.toStdString();
                EXPECT_EQ(deferred.bytes[page], whole.bytes[page]) << page.toStdString();
            }
        } else if (QLatin1String(c.kind) == "pdf") {
            const QString list = QString::fromUtf8(run("pdfimages", {"-list", deferredFile}).out);
            EXPECT_EQ(list, QString::fromUtf8(run("pdfimages", {"-list", wholeFile}).out));
            EXPECT_EQ(list.count(QRegularExpression(" image +900 +700 ")), kTopics)
                << list.toStdString();
        } else {
            const QMap<QString, QByteArray> media = zipped(deferredFile, "word/media/");
            EXPECT_EQ(media.size(), kTopics);
            EXPECT_EQ(media, zipped(wholeFile, "word/media/"));
        }
    }
}
