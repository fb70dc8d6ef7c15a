// The placeholder picture: cached values from one load, painting, saving.
#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>

#include "generators/u_Fxn_GeneratorBase.h"
#include "generators/u_Fxn_GeneratorGraphic.h"

using namespace fxn;

namespace {

// A project stub that hands out picture bytes by item id and answers each metadata query with the
// caller's own default, so a generator sees only what a test has put into the map. An id without
// an entry gives an empty byte array, which is how the tests reach the case of an item with no
// picture.
struct Pictures : IFxnGeneratorProject {
    QMap<QString, QByteArray> pictures;
    QByteArray GetItemContentGraphic(const QString& id) override { return pictures.value(id); }
    QString GetItemMetaStringValue(const QString&, const QString&, const QString& d) override {
        return d;
    }
    int GetItemMetaIntValue(const QString&, const QString&, int d) override { return d; }
    bool GetItemMetaBoolValue(const QString&, const QString&, bool d) override { return d; }
    void SetCurrentTopic(const QString&) override {}
    QString GetProjectName() override { return {}; }
    QString GetProjectTitle() override { return {}; }
    int GetProjectCodePage() override { return 1252; }
    QString GetProjectDefaultTopic() override { return {}; }
    void SetProjectDefaultTopic(const QString&) override {}
    QString GetRootTopicId() override { return {}; }
    QString GetFirstGeneratedTopic() override { return {}; }
    QString GetCurrentTopic() override { return {}; }
    QStringList GetLibraryItemIds() override { return {}; }
    QStringList GetVariableIds() override { return {}; }
    QString GetItemContentAsText(const QString&) override { return {}; }
    void SetItemContentFromText(const QString&, const QString&) override {}
    void DeleteLibraryItem(const QString&) override {}
    QVariant GetProjectSettingsSnapshot() override { return {}; }
    void RestoreProjectSettingsSnapshot(const QVariant&) override {}
    void ApplyProjectSettingsOverrides(const QString&) override {}
};

// Encodes a solid image of the given size, so the width and height a test expects are simply the
// arguments it passed here.
QByteArray png(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    return graphics::EncodePng(image);
}

}  // namespace

TEST(GeneratorGraphic, BindsOnceAndCachesThePicture) {
    Pictures project;
    project.pictures["P"] = png(7, 3);
    project.pictures["TEXT"] = "not a picture";
    struct Case {
        const char* id;
        int w, h;
        const char* ext;
    };
    // Unreadable bytes and an unknown id end alike: a 50 by 50 size and an empty extension. The
    // load still counts as one, so a failed attempt is not repeated when the same id is set again.
    for (const Case& c :
         {Case{"P", 7, 3, "png"}, Case{"TEXT", 50, 50, ""}, Case{"NONE", 50, 50, ""}}) {
        SCOPED_TRACE(c.id);
        TFxnGeneratorGraphic g(&project);
        g.SetAssociatedLibItemId(c.id);
        g.SetAssociatedLibItemId(c.id);  // the same id again loads nothing
        EXPECT_EQ(g.LoadCount(), 1);
        EXPECT_EQ(g.Width(), c.w);
        EXPECT_EQ(g.Height(), c.h);
        EXPECT_EQ(g.GraphicExt(), QString::fromUtf8(c.ext));
        TFxnGeneratorGraphic copy;
        // The copy was built without a project, so its width can only come from the values cached
        // in the source; its own load count stays 0.
        copy.Assign(g);
        EXPECT_EQ(copy.Width(), c.w);
        EXPECT_EQ(copy.LoadCount(), 0);
    }
}

TEST(GeneratorGraphic, PaintsAndSaves) {
    Pictures project;
    project.pictures["P"] = png(4, 4);
    TFxnGeneratorGraphic none(&project);
    QImage canvas(50, 50, QImage::Format_ARGB32);
    // Black is neither of the two colours expected below, so a pixel that the placeholder leaves
    // untouched fails the test instead of passing by chance.
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    none.Draw(painter, QRect(0, 0, 50, 50));
    painter.end();
    EXPECT_EQ(canvas.pixelColor(10, 10), QColor(Qt::red));  // the diagonal
    EXPECT_EQ(canvas.pixelColor(40, 10), QColor(Qt::white));
    QBuffer empty;
    empty.open(QIODevice::WriteOnly);
    none.SaveToStream(empty);
    // The placeholder is only drawn: with no item bound, saving writes no bytes at all.
    EXPECT_EQ(empty.size(), 0);

    TFxnGeneratorGraphic bound(&project);
    bound.SetAssociatedLibItemId("P");
    QBuffer saved;
    saved.open(QIODevice::WriteOnly);
    bound.SaveToStream(saved);
    // Compared byte for byte with what the project holds, which is stricter than comparing decoded
    // pixels.
    EXPECT_EQ(saved.data(), project.pictures["P"]);
}
