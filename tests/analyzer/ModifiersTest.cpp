// The two modifiers over a fixture project, each checked by a new run after the project was saved,
// closed and opened again: merging library items (topics and snippets, deletions only after a
// completed run) and applying a picture's default settings to its uses.
#include <stdexcept>
#include <QImage>

#include "Project.h"
#include "analyzer/u_Cli_Func_Analyze_Modifiers.h"
#include "analyzer/u_Cli_Func_Analyze_Reporters.h"
#include "richtext/RVGraphic.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Breaks a run at a chosen topic: it throws when the engine's current item is topicId and lets
// other documents pass. An empty topicId is not meant to be used.
struct FailOn : TFxnAnalyzerReporter {
    using TFxnAnalyzerReporter::TFxnAnalyzerReporter;
    QString topicId;
    void ProcessWholeDocument(TRVEditor&) override {
        if (Parent()->CurrentItemId() == topicId) throw std::runtime_error("fault");
    }
};

// The id with the case of every letter turned.
QString swapCase(const QString& anId) {
    // Works on a copy. Characters without case, such as digits and hyphens, come back unchanged,
    // so "aB-1" turns into "Ab-1".
    QString out = anId;
    for (QChar& ch : out) ch = ch.isUpper() ? ch.toLower() : ch.toUpper();
    return out;
}

// Encodes one white pixel as BMP in memory and loads it back from those bytes, so the tests need
// no picture file.
TRVGraphic tinyImage() {
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return TRVGraphicObject::FromData(bytes);
}

}  // namespace

class Modifiers : public AnalyzerFixture {
protected:
    QString item(const QString& aCaption, int aKind) {
        TFxnLibraryItems& lib = connection->LibraryItems();
        const QString id = lib.CreateItem();
        lib.SetItemCaption(id, aCaption);
        lib.SetItemKind(id, aKind);
        return id;
    }
    // Adds a picture in its own paragraph, tied to a library item by the id in ItemText. The
    // settings are deliberately distinctive: a text describing it as "own alt va1 h3 v0 p1 40x30"
    // shows that nothing was overwritten.
    static void picture(TRVDocument& d, const QString& anId) {
        auto pic = std::make_unique<TRVGraphicItemInfo>(&d);
        pic->ItemText = anId;
        pic->Image = tinyImage();
        pic->Alt = "own alt";
        pic->VAlign = rvvaMiddle;
        pic->OuterHSpacing = 3;
        pic->ImageWidth = 40;
        pic->ImageHeight = 30;
        d.AddItem(std::move(pic), 0);
    }
    // Refers to a library item by id only, without picture data, so it exercises a different kind
    // of use than picture().
    static void placeholder(TRVDocument& d, const QString& anId) {
        auto p = std::make_unique<TFxnRVItemLibVariable>(&d, "v", 0);
        p->SetLibItemId(anId);
        d.AddItem(std::move(p), 0);
    }
    // Forces later checks to read what was saved, not what is still in memory. A failed ASSERT
    // leaves only this helper; the calling test carries on.
    void reopen() {
        connection->Projects().SaveProject();
        connection->Projects().CloseProject();
        ASSERT_FALSE(connection->Projects().OpenProject(path("analyze.fxn"), true).isEmpty());
    }
    // Library item id -> its places, by a fresh run of the library items reporter.
    QMap<QString, int> uses() {
        // The engine is declared before its reporters because they take its address, and it is
        // destroyed after them.
        TFxnAnalyzer engine;
        TFxnAnalyzerReporterLibraryItems items(&engine);
        TFxnAnalyzerReporterWordsAndSpelling words(&engine);  // walks snippets too
        EXPECT_TRUE(engine.Analyze());
        QMap<QString, int> out;
        // Captions serve as keys, with the id as fallback. Two items with the same caption would
        // overwrite each other here, so a test that calls this needs distinct captions.
        for (const auto& i : items.LibItemList())
            out[i.Caption.isEmpty() ? i.Id : i.Caption] = int(i.UsedInPlaces.size());
        return out;
    }
    // The pictures of a stored document, one text each.
    QStringList storedPictures(const QString& aTopicId) {
        auto b = connection->Topics().GetTopicContent(aTopicId);
        // The style has to outlive the document that points to it, hence this order.
        TRVStyle style;
        TRVDocument doc(&style);
        // Stored documents name their pictures without carrying them.
        doc.RootEvents.OnRVFPictureNeeded = [](const QString&, TCustomRVItemInfo*, int, int, bool) {
            return tinyImage();
        };
        // Stays empty when the topic has no content or the stream does not load, which makes a
        // comparison with expected pictures fail.
        QStringList out;
        if (b && LoadRVFFromBytes(doc, b->data()))
            for (int i = 0; i < doc.ItemCount(); ++i)
                if (auto* p = dynamic_cast<TRVGraphicItemInfo*>(doc.GetItem(i)))
                    out << QStringLiteral("%1 va%2 h%3 v%4 p%5 %6x%7")
                               .arg(p->Alt)
                               .arg(int(p->VAlign))
                               .arg(p->OuterHSpacing)
                               .arg(p->OuterVSpacing)
                               .arg(p->Spacing)
                               .arg(p->ImageWidth)
                               .arg(p->ImageHeight);
        return out;
    }
};

// Covers both kinds of use, pictures and placeholders, in topics and in a snippet, and reads the
// result after saving and reopening.
TEST_F(Modifiers, MergeRewritesTopicsAndSnippetsAndDeletesAfterTheRun) {
    const QString p1 = item("P1", 1), p3 = item("P3", 1), p4 = item("P4", 1);
    // Takes an existing item of kind 4, a system variable, to check that the merge does not delete
    // it even when it is listed.
    const QString sys = connection->LibraryItems().GetItemList({4}).at(0).Id;
    topic("Intro", [&](TRVDocument& d) {
        picture(d, p1);
        picture(d, p3);
    });
    // The list names P4 in another case; the placeholder of P4 keeps its own spelling.
    topic("Guide", [&](TRVDocument& d) {
        placeholder(d, p4);
        picture(d, p3);
    });
    snippet("S", [&](TRVDocument& d) { placeholder(d, p3); });
    reopen();
    const int before = int(connection->LibraryItems().GetItemList({}).size());
    {
        // The inner scope ends the engine and the modifier before the project is closed and opened
        // again.
        TFxnAnalyzer engine;
        TFxnAnalyzerModifierMergeLibItems merge(&engine);
        merge.SetFinalItem(p1);
        // Besides the two items that should go, the list names the final item itself and a system
        // variable. Both must survive.
        merge.ItemListToMerge() << p3 << swapCase(p4) << p1 << sys;
        ASSERT_TRUE(engine.Analyze());
    }
    reopen();
    const QMap<QString, int> after = uses();
    // Two places in Intro, two in Guide and one in S all point to P1 now: 2 + 2 + 1 = 5.
    EXPECT_EQ(after.value("P1"), 5);
    EXPECT_FALSE(after.contains("P3"));
    EXPECT_FALSE(after.contains("P4"));
    EXPECT_FALSE(after.contains("<Broken>"));
    // P3 and P4 went; the final item and the system variable stay.
    const int left = int(connection->LibraryItems().GetItemList({}).size());
    EXPECT_EQ(left, before - 2);
    EXPECT_EQ(connection->LibraryItems().GetItemKind(sys), 4);
}

// Deletion must wait for the end of a complete run; otherwise documents not yet rewritten would be
// left pointing to items that are gone.
TEST_F(Modifiers, AMergeFailingHalfWayDeletesNothing) {
    const QString p1 = item("P1", 1), p3 = item("P3", 1);
    topic("Intro", [&](TRVDocument& d) { picture(d, p3); });
    const QString guide = topic("Guide", [&](TRVDocument& d) { picture(d, p3); });
    snippet("S", [&](TRVDocument& d) { placeholder(d, p3); });
    {
        TFxnAnalyzer engine;
        TFxnAnalyzerModifierMergeLibItems merge(&engine);
        // Shares the engine with the merge, so its exception ends the same run and Analyze answers
        // false.
        FailOn fail(&engine);
        fail.topicId = guide;
        merge.SetFinalItem(p1);
        merge.ItemListToMerge() << p3;
        EXPECT_FALSE(engine.Analyze());
    }
    reopen();
    // Intro was stored before the failure and uses P1; Guide and S still reach P3, which exists.
    const QMap<QString, int> after = uses();
    EXPECT_EQ(after.value("P1"), 1);
    // One picture in Guide plus one placeholder in S.
    EXPECT_EQ(after.value("P3"), 2);
    EXPECT_FALSE(after.contains("<Broken>"));
}

TEST_F(Modifiers, ApplyDefaultsWritesTheGivenSettings) {
    // An invalid QVariant means "not given", unlike an empty string, which is a given value and
    // clears the alternative text.
    const QVariant null;
    struct Case {
        // One set of settings with its expected outcome. With a matching kind the size is written
        // in each case: width 120 gives 120x0, and a missing or unreadable width gives 0x0. The
        // other settings keep their old value when they are missing or not a number. A different
        // kind changes nothing and counts 0.
        const char* name;
        int kind;  // the kind the caller gives
        QVariant align, alt, hspacing, width;
        int updated;
        QString picture;  // alt, vertical alignment, spacings, size
    } cases[] = {
        {"all given", 1, int(rvvaAbsTop), "Logo", 7, 120, 3, "Logo va2 h7 v0 p1 120x0"},
        {"empty alt text clears", 1, null, QString(""), null, null, 3, " va1 h3 v0 p1 0x0"},
        {"all empty keeps the rest", 1, null, null, null, null, 3, "own alt va1 h3 v0 p1 0x0"},
        {"not a number keeps", 1, "top", null, "x", "wide", 3, "own alt va1 h3 v0 p1 0x0"},
        {"kind mismatch", 5, int(rvvaAbsTop), "Logo", 7, 120, 0, "own alt va1 h3 v0 p1 40x30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New items are made for each case. Topics of earlier cases remain in the project but
        // refer to earlier ids, so they do not add to the count.
        const QString p1 = item("P1", 1), other = item("P2", 1);
        const QString t = topic("Intro", [&](TRVDocument& d) {
            picture(d, p1);
            picture(d, other);
            picture(d, p1);
        });
        topic("Guide", [&](TRVDocument& d) { placeholder(d, p1); });
        {
            TFxnAnalyzer engine;
            TFxnAnalyzerModifierApplyDefaultsToLibItems apply(&engine);
            apply.ItemId = p1;
            apply.ItemKind = c.kind;
            apply.DefaultPictureAlign = c.align;
            apply.DefaultPictureAltText = c.alt;
            apply.DefaultPictureMarginsLeftRight = c.hspacing;
            apply.DefaultPictureWidth = c.width;
            ASSERT_TRUE(engine.Analyze());
            // Where the kind matches, 3 stands for two pictures in Intro and the placeholder in
            // Guide; P2 is not counted.
            EXPECT_EQ(apply.UpdatedItemsCount(), c.updated);
        }
        reopen();
        const QString untouched = "own alt va1 h3 v0 p1 40x30";
        // The middle picture belongs to P2 and must keep its own settings between two changed
        // neighbours.
        EXPECT_EQ(storedPictures(t), (QStringList{c.picture, untouched, c.picture}));
    }
}
