// Reading native streams: older forms, style checks and mappings, damage, markers, checkpoints.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "Fixtures.h"
#include "richtext/RVTable.h"

using namespace fxn;
using namespace fxn::test;

namespace {
// Holds the UTF-16 code units in the byte order of the host, then the bytes 29 20, which are
// U+2029 in little-endian order. The byte length is passed explicitly because the zero byte in a
// Latin letter would otherwise end the string.
QByteArray u16(const QString& s) {
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2) + "\x29\x20";
}
}  // namespace

// The stream starts straight with an item header, without a -8 record before it. The first header
// gives style 0, one line and paragraph 0. The second, 1 2 0 0 0, covers two lines in style 1, and
// each line becomes an item of its own, so three items come out.
TEST(RVFReader, StreamWithoutVersionRecordReadsAsOldest) {
    Doc d;
    // no options field, unquoted tag, 8-bit text
    ASSERT_TRUE(load(*d, "0 1 0 0 mytag\r\nHello\r\n1 2 0 0 0\r\nA\r\nB\r\n"));
    ASSERT_EQ(d->ItemCount(), 3);
    EXPECT_EQ(d->GetItemText(0), QStringLiteral("Hello"));
    EXPECT_EQ(d->GetItemTag(0), QStringLiteral("mytag"));
    EXPECT_EQ(d->GetItem(2)->StyleNo, 1);
    // The bytes were 8-bit, yet the loaded item is Unicode: the text is converted during the read,
    // which leaves the warning checked below.
    EXPECT_TRUE(d->GetItem(0)->ItemOptions.Has(rvioUnicode));
    EXPECT_TRUE(d->RootProperties.RVFWarnings.Has(rvfwConvToUnicode));
}

TEST(RVFReader, StyleIndexBeyondTheTarget) {
    Doc d;  // 6 text styles, 2 paragraph styles
    // Style 7 lies past the last of the six styles, 0 to 5, so the item falls back to style 0 with
    // a warning. 4100 is the letter A, U+0041, as the hex of its two UTF-16 bytes, low byte first.
    QByteArray s = "-8 1 3 2\r\n7 1 0 8 3 0\r\n" + QByteArray("4100\r\n");
    ASSERT_TRUE(load(*d, s));
    EXPECT_EQ(d->GetItem(0)->StyleNo, 0);
    EXPECT_TRUE(d->RootProperties.RVFWarnings.Has(rvfwConvUnknownStyles));
    // without the conversion option the same stream fails
    Doc strict;
    strict->RootProperties.RVFOptions.Exclude(rvfoConvUnknownStylesToZero);
    EXPECT_FALSE(load(*strict, s));
    // a paragraph index beyond the mapping made by a merged paragraph block fails the read
    Doc source;
    source->AddText("x", 0, 0);
    QByteArray withStyles = save(*source);
    Doc target;
    target->AddText("existing", 0, 0);
    // The saved text ends with its two separator bytes and no line break, so another record can
    // follow directly. Its header asks for paragraph 5, while the stream brought two paragraph
    // styles to map.
    QByteArray bad = withStyles + "0 1 5 8 3 0\r\n4100\r\n";
    EXPECT_FALSE(insert(*target, bad, 1));
    EXPECT_EQ(target->ItemCount(), 2);  // "existing" and the item read before the damage
}

TEST(RVFReader, TruncatedStreamKeepsWhatWasRead) {
    Doc a;
    BuildEveryKind(a);
    QByteArray full = save(*a);
    Doc whole;
    ASSERT_TRUE(load(*whole, full));
    int lastCount = -1;
    // The cuts run from the longest piece to the shortest, because the count check below compares
    // each with the one before. For a stream of 8000 bytes they would be 7997, 6000, 4000 and 40.
    for (int cut : {int(full.size()) - 3, int(full.size()) * 3 / 4, int(full.size()) / 2, 40}) {
        Doc b;
        EXPECT_FALSE(load(*b, full.left(cut))) << cut;
        EXPECT_LE(b->ItemCount(), whole->ItemCount());
        if (lastCount >= 0) EXPECT_LE(b->ItemCount(), lastCount);
        lastCount = b->ItemCount();
    }
}

// A marker saved as the last item has no text behind it. The reader adds an empty text in style 0
// on the marker's line, so two saved items come back as three.
TEST(RVFReader, TrailingMarkerGetsEmptyText) {
    Doc a;
    TRVListInfo list;
    list.Levels.resize(1);
    a.style->ListStyles.push_back(list);
    a->AddText("before", 0, 0);
    auto m = std::make_unique<TRVMarkerItemInfo>(a.doc.get());
    // ListNo is an index into ListStyles, so the list style with its one level is pushed before
    // the marker refers to it.
    m->ListNo = 0;
    a->AddItem(std::move(m), 0);
    Doc b;
    ASSERT_TRUE(load(*b, save(*a)));
    ASSERT_EQ(b->ItemCount(), 3);
    EXPECT_EQ(b->GetItem(1)->StyleNo, rvsListMarker);
    EXPECT_EQ(b->GetItem(2)->StyleNo, 0);
    EXPECT_TRUE(b->GetItem(2)->SameAsPrev());
    EXPECT_TRUE(b->GetItemText(2).isEmpty());
}

TEST(RVFReader, CheckpointsFollowTheirItems) {
    // A -2 record is not an item: it waits for the next item and becomes its checkpoint. The first
    // one lands on the text, and the 1 after its tag sets RaiseEvent. The second has no item after
    // it, so it becomes the end checkpoint of the document.
    QByteArray items =
        "-8 1 3 2\r\n-2 1 0 0 0 \"t\" 1 0\r\nfirst\r\n0 1 0 8 3 0\r\n4100\r\n"
        "-2 1 0 0 0 0\r\nlast\r\n";
    Doc d;
    ASSERT_TRUE(load(*d, items));
    ASSERT_EQ(d->ItemCount(), 1);
    ASSERT_TRUE(d->GetItem(0)->Checkpoint);
    EXPECT_EQ(d->GetItem(0)->Checkpoint->Name, QStringLiteral("first"));
    EXPECT_TRUE(d->GetItem(0)->Checkpoint->RaiseEvent);
    ASSERT_TRUE(d->EndCheckpoint);
    EXPECT_EQ(d->EndCheckpoint->Name, QStringLiteral("last"));
    // inserted before the last item, the trailing checkpoint is discarded
    Doc e;
    e->AddText("a", 0, 0);
    ASSERT_TRUE(insert(*e, items, 0));
    EXPECT_FALSE(e->EndCheckpoint);
    // an insert at the end passes the document's end checkpoint to the first inserted item
    Doc f;
    f->AddText("a", 0, 0);
    // The end checkpoint marks the place after the last item. Once an item is inserted there, that
    // place is in front of the new item, so the checkpoint has to move to it.
    f->EndCheckpoint = std::make_unique<TRVCPInfo>();
    f->EndCheckpoint->Name = "old end";
    ASSERT_TRUE(insert(*f, "-8 1 3 2\r\n0 1 0 8 3 0\r\n4200\r\n", 1));
    ASSERT_TRUE(f->GetItem(1)->Checkpoint);
    EXPECT_EQ(f->GetItem(1)->Checkpoint->Name, QStringLiteral("old end"));
}

TEST(RVFReader, PictureByNameAsksTheEventAndIsDroppedWithoutOne) {
    // The fifth number of the -3 header, 1, says that the record holds the picture's name without
    // a body, so the image has to come from the event. The checkpoint in front shows what a
    // dropped picture leaves behind: it passes to the next item that is kept, the text.
    QByteArray s =
        "-8 1 3 2\r\n-2 1 0 0 0 0\r\ncp\r\n-3 1 0 0 1 0 0\r\nLIBID\r\n0 1 0 8 3 0\r\n4100\r\n";
    Doc none;
    ASSERT_TRUE(load(*none, s));
    ASSERT_EQ(none->ItemCount(), 1);  // the picture is gone
    ASSERT_TRUE(none->GetItem(0)->Checkpoint);
    EXPECT_EQ(none->GetItem(0)->Checkpoint->Name, QStringLiteral("cp"));
    Doc given;
    QString askedFor;
    // Row -1 tells the handler that the picture does not sit in a table cell. Since an image is
    // returned, the item stays and the count is 2 instead of 1.
    given->RootEvents.OnRVFPictureNeeded = [&](const QString& name, TCustomRVItemInfo*, int row,
                                               int col, bool inside) {
        askedFor = name;
        EXPECT_EQ(row, -1);
        EXPECT_FALSE(inside);
        return TRVGraphicObject::FromData(samplePng());
    };
    ASSERT_TRUE(load(*given, s));
    EXPECT_EQ(askedFor, QStringLiteral("LIBID"));
    ASSERT_EQ(given->ItemCount(), 2);
    EXPECT_EQ(given->GetItem(0)->StyleNo, rvsPicture);
}

TEST(RVFReader, UnknownKindsAreSkippedAndControlsDropped) {
    // Both records announce two lines, and the reader has to pass over exactly those to reach the
    // next header. With a wrong count it would take y or hint=h for a header, and the text A would
    // not come out as the single item.
    QByteArray s =
        "-8 1 3 2\r\n-300 2 0 0 0 0\r\nx\r\ny\r\n-5 2 0 0 1 0 0\r\nButton1\r\nhint=h\r\n0 1 0 8 3 "
        "0\r\n4100\r\n";
    Doc d;
    ASSERT_TRUE(load(*d, s));
    ASSERT_EQ(d->ItemCount(), 1);
    EXPECT_EQ(d->GetItemText(0), QStringLiteral("A"));
}

TEST(RVFReader, RecordKindsItDoesNotKnow) {
    struct Case {
        const char* name;
        QByteArray record;
        bool ok;
    };
    const QByteArray text = "0 1 0 8 3 0\r\n4100\r\n";
    const Case cases[] = {
        // not applied, the read goes on
        {"document record of another kind", "-9 1 0 0 0 0 3\r\nx\r\n", true},
        {"document record beyond the kinds", "-9 2 0 0 0 0 99\r\nx\r\ny\r\n", true},
        {"item kind not registered", "-300 1 0 0 0 0\r\nx\r\n", true},
        // refused
        {"document record without its kind", "-9 1 0 0 0 0\r\nx\r\n", false},
        {"kind that is no number", "x9 1 0 0 0 0\r\nx\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        // The text after the record shows that the reader resumed at the right line: a record that
        // is not applied must still be consumed by its line count.
        EXPECT_EQ(load(*d, "-8 1 3 2\r\n" + c.record + text), c.ok);
        if (c.ok) {
            ASSERT_EQ(d->ItemCount(), 1);
            EXPECT_EQ(d->GetItemText(0), QStringLiteral("A"));
        }
    }
}

TEST(RVFReader, InsertMergesStylesAndMapsIndexes) {
    Doc source;
    source.style->TextStyles.push_back(TFontInfo());
    source.style->TextStyles.back().Style.Include(fsStrikeOut);
    source.style->TextStyles.back().StyleName = "Struck";
    source->AddText("struck", 6, 0);
    QByteArray s = save(*source);
    Doc target;
    // With three styles left, index 6 of the stream does not exist in the target, so the item has
    // to be renumbered to the style that the merge added, at 3 or later.
    target.style->TextStyles.resize(3);
    target->AddText("t", 0, 0);
    ASSERT_TRUE(insert(*target, s, 1));
    ASSERT_EQ(target->ItemCount(), 2);
    int st = target->GetItem(1)->StyleNo;
    ASSERT_GE(st, 3);
    EXPECT_TRUE(target.style->TextStyles[size_t(st)].Style.Has(fsStrikeOut));
    EXPECT_EQ(target.style->TextStyles[size_t(st)].StyleName, QStringLiteral("Struck"));
}

// Mapping instead of merging adds no style: a read style goes to the most similar one, a
// hyperlink style to a hyperlink style even when another is more alike, paragraphs likewise.
TEST(RVFReader, InsertMapsStylesToTheMostSimilarOnes) {
    Doc source;
    source.style->TextStyles.push_back(TFontInfo());
    source.style->TextStyles.back().Jump = true;
    source.style->TextStyles.push_back(TFontInfo());
    source.style->TextStyles.back().Style.Include(fsBold);
    source->AddText("link", 6, 0);
    source->AddText("bold", 7, 0);
    QByteArray s = save(*source);
    Doc target;
    // Style 0 is plain, 1 is bold, and 2 is a hyperlink with a font and colour of its own. The
    // read hyperlink style is closer to 0 in looks but has to go to 2; the read bold style goes to
    // 1.
    target.style->TextStyles.assign(3, TFontInfo());
    target.style->TextStyles[1].Style.Include(fsBold);
    target.style->TextStyles[2].Jump = true;
    target.style->TextStyles[2].FontName = QStringLiteral("Courier New");
    target.style->TextStyles[2].Color = 255;
    target->RootProperties.RVFTextStylesReadMode = rvf_sInsertMap;
    target->RootProperties.RVFParaStylesReadMode = rvf_sInsertMap;
    const size_t paras = target.style->ParaStyles.size();
    target->AddText("t", 0, 0);
    ASSERT_TRUE(insert(*target, s, 1));
    ASSERT_EQ(target->ItemCount(), 3);
    EXPECT_EQ(target.style->TextStyles.size(), 3u);
    EXPECT_EQ(target.style->ParaStyles.size(), paras);
    EXPECT_EQ(target->GetItem(1)->StyleNo, 2);
    EXPECT_EQ(target->GetItem(2)->StyleNo, 1);
}

TEST(RVFReader, StyleNamesAndUnits) {
    Doc a;
    a->RootProperties.RVFOptions.Include(rvfoUseStyleNames);
    a.style->TextStyles[2].StyleName = "Quoted \"name\"";
    a->AddText("x", 2, 1);
    // Set while the unit is still the pixel: at 96 pixels per inch this is one inch, hence 1440
    // twips. After the conversion, the same 96 would count as twips.
    a.style->ParaStyles[1].LeftIndent = 96;
    a.style->ConvertToDifferentUnits(rvstuTwips);
    EXPECT_EQ(a.style->ParaStyles[1].LeftIndent, 1440);
    QByteArray s = save(*a);
    // Names take the place of both the text style and the paragraph index in the header, and a
    // quote inside a name is doubled.
    EXPECT_TRUE(s.contains("\"Quoted \"\"name\"\"\" 1 \"Centered\" 8 0 0")) << s.constData();
    // This record tells the reader that the lengths are in twips; without it the pixel document
    // below could not know to turn 1440 back into 96.
    EXPECT_TRUE(s.contains("-9 1 0 0 0 0 9\r\n1\r\n"));
    Doc b;  // pixels
    ASSERT_TRUE(load(*b, s));
    EXPECT_EQ(b->GetItem(0)->StyleNo, 2);
    EXPECT_EQ(b->GetItem(0)->ParaNo, 1);
    EXPECT_EQ(b.style->ParaStyles[1].LeftIndent, 96);  // converted back from twips
    EXPECT_TRUE(b->RootProperties.RVFWarnings.Has(rvfwConvUnits));
}

TEST(RVFReader, DamagedInputNeverCrashes) {
    Doc a;
    BuildEveryKind(a);
    a->RootProperties.RVFOptions.Exclude(rvfoSaveBinary);
    QByteArray s = save(*a);
    // flip bytes across the stream; every read must end, true or false
    for (int i = 0; i < s.size(); i += 97) {
        // Each round damages one byte of a fresh copy, so a failure belongs to a single offset.
        // XOR with a nonzero value changes whatever byte it meets.
        QByteArray bad = s;
        bad[i] = char(bad[i] ^ 0x5A);
        Doc b;
        // The result is not checked, because a changed byte inside a text can still leave a valid
        // stream.
        load(*b, bad);
    }
    Doc c;
    EXPECT_FALSE(
        load(*c, QByteArray("-8 1 3 2\r\n-60 3 0 0 2 0\r\nt\r\n1\r\n\xff\xff\xff\x7f", 29)));
    // The header promises 99999999 lines but one follows, and 41 is a single byte, half a UTF-16
    // unit.
    EXPECT_FALSE(load(*c, "-8 1 3 2\r\n0 99999999 0 8 3 0\r\n41\r\n"));
}

TEST(RVFReader, InsertMapsStyleTemplatesByName) {
    Doc source;
    source.style->StyleTemplates.AddStandardStyleTemplates();
    // This pointer is read again in the last check, after another template was added to the same
    // collection, so the collection must keep its elements in place while it grows.
    const TRVStyleTemplate* heading = source.style->StyleTemplates.FindByName("heading 2");
    source.style->ParaStyles[1].StyleTemplateId = heading->Id;
    TRVStyleTemplate& own = source.style->StyleTemplates.Add();
    own.SetName("Only in source");
    own.ParentId = source.style->StyleTemplates.NormalStyleTemplate()->Id;
    source.style->ParaStyles[0].StyleTemplateId = own.Id;
    source->AddText("heading text", 0, 1);
    source->AddText("own template", 0, 0);
    QByteArray s = save(*source);
    Doc target;
    TRVStyleTemplate& first = target.style->StyleTemplates.Add();  // shifts the ids
    first.SetName("Target first");
    target.style->StyleTemplates.AddStandardStyleTemplates();
    int changes = 0;
    target->RootEvents.OnStyleTemplatesChange = [&] { ++changes; };
    ASSERT_TRUE(insert(*target, s, 0));
    // The event comes once for the whole insert, not once per template.
    EXPECT_EQ(changes, 1);
    const TRVStyleTemplateCollection& t = target.style->StyleTemplates;
    EXPECT_EQ(t.Count(), 46);  // the template only the source had was added
    const TRVStyleTemplate* added = t.FindByName("Only in source");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->ParentId, t.NormalStyleTemplate()->Id);
    // The paragraph numbers are taken from the inserted items, since a merge may give the styles
    // other indexes than they had in the source.
    int p0 = target->GetItem(0)->ParaNo, p1 = target->GetItem(1)->ParaNo;
    EXPECT_EQ(target.style->ParaStyles[size_t(p0)].StyleTemplateId, t.FindByName("heading 2")->Id);
    EXPECT_EQ(target.style->ParaStyles[size_t(p1)].StyleTemplateId, added->Id);
    EXPECT_NE(t.FindByName("heading 2")->Id, heading->Id);
}

// A stream without style templates inserted into a document with templates: its styles take
// the normal template, and what they set themselves (a centred, large, coloured title; bold)
// stays.
TEST(RVFReader, InsertWithoutTemplatesKeepsItsOwnFormatting) {
    Doc source;
    TParaInfo centred;
    centred.Alignment = rvaCenter;
    // The fixture has paragraph styles 0 and 1, so this one gets index 2, the number passed with
    // the title text below.
    source.style->ParaStyles.push_back(centred);
    TFontInfo title = source.style->TextStyles[0];
    title.SetSize(24);
    title.Color = 0x804020;
    source.style->TextStyles.push_back(title);
    source->AddText("Title", int(source.style->TextStyles.size()) - 1, 2);
    source->AddText("body", 0, 0);
    const QByteArray s = save(*source);
    Doc target;
    target.style->StyleTemplates.AddStandardStyleTemplates();
    const TRVStyleTemplate* normal = target.style->StyleTemplates.NormalStyleTemplate();
    ASSERT_TRUE(insert(*target, s, 0));
    const TParaInfo& p = target.style->ParaStyles[size_t(target->GetItem(0)->ParaNo)];
    EXPECT_EQ(p.Alignment, rvaCenter);
    EXPECT_EQ(p.StyleTemplateId, normal->Id);
    const TFontInfo& t = target.style->TextStyles[size_t(target->GetItem(0)->StyleNo)];
    // SizeDouble holds twice the size, so 24 is stored as 48.
    EXPECT_EQ(t.SizeDouble, 48);
    EXPECT_EQ(t.Color, TColor(0x804020));
    const TFontInfo& b = target.style->TextStyles[size_t(target->GetItem(1)->StyleNo)];
    EXPECT_EQ(b.Color, clBlack);  // the normal template's colour
    EXPECT_EQ(b.ParaStyleTemplateId, normal->Id);
}

TEST(RVFReader, ContentFiles) {
    QTemporaryDir dir;
    Doc a;
    BuildEveryKind(a);
    QString file = dir.filePath("topic.fxc");
    ASSERT_TRUE(SaveRVF(*a, file));
    Doc b;
    // The options steer what is written, so both documents need the same ones before their streams
    // can be compared.
    b->RootProperties.RVFOptions = a->RootProperties.RVFOptions;
    ASSERT_TRUE(LoadRVF(*b, file));
    EXPECT_EQ(save(*b), save(*a));
    EXPECT_FALSE(LoadRVF(*b, dir.filePath("missing.fxc")));
    // Saving does not create missing folders; it reports failure.
    EXPECT_FALSE(SaveRVF(*a, dir.filePath("no/such/folder/x.fxc")));
}

TEST(RVFReader, BulletIndexBeyondItsImageList) {
    // The last two numbers of the header are the image list tag, 5, and the image index, 9. The
    // event below answers tag 5 with a list of 4 images, valid from 0 to 3, so index 9 is replaced
    // by 0.
    QByteArray s = "-8 1 3 2\r\n-6 1 0 0 0 0 5 9\r\nbullet\r\n";
    Doc d;
    d->RootEvents.OnRVFImageListNeeded = [](int tag) -> std::optional<TRVImageListInfo> {
        if (tag != 5) return std::nullopt;
        return TRVImageListInfo{4};
    };
    ASSERT_TRUE(load(*d, s));
    auto* b = dynamic_cast<TRVBulletItemInfo*>(d->GetItem(0));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->ImageIndex, 0);
    EXPECT_TRUE(d->RootProperties.RVFWarnings.Has(rvfwConvLargeImageIdx));
    d->RootProperties.RVFOptions.Exclude(rvfoConvLargeImageIdxToZero);
    EXPECT_FALSE(load(*d, s));
}

TEST(RVFReader, OlderCodePageTextAndBackground) {
    Doc d;
    // The stream carries no style blocks, so the styles of the document decide how the 8-bit bytes
    // are decoded. Font and charset have to be set before the load.
    d.style->TextStyles[1].FontName = "Wingdings";
    d.style->TextStyles[2].Charset = 238;  // Central European
    d->RootProperties.RVFOptions.Include(rvfoLoadBack);
    QByteArray s = "-8 1 1\r\n-7 0 -1 0 0 1 255\r\n1 1 0 0 0\r\n\xA8\r\n2 1 0 0 0\r\n\xB9\r\n";
    ASSERT_TRUE(load(*d, s));
    ASSERT_EQ(d->ItemCount(), 2);
    EXPECT_EQ(d->GetItemText(0), QString(QChar(0xF0A8)));  // symbol font: U+F000 + byte
    EXPECT_EQ(d->GetItemText(1), QString(QChar(0x0105)));  // windows-1250
    EXPECT_EQ(d->RootProperties.Color, 255);
    EXPECT_EQ(d->RootProperties.BackgroundStyle, 1);
    // the background record is written back with the option that saves it
    d->RootProperties.RVFOptions.Include(rvfoSaveBack);
    // The record comes back one number longer than it was read, because current headers have the
    // options field that the older form lacks.
    EXPECT_TRUE(save(*d).contains("\r\n-7 0 -1 0 0 0 1 255\r\n"));
}
