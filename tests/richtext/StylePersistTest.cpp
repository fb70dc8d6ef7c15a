// Style collections read again: the readers keep the last collections they read, so a repeated
// read must give what the bytes say now, whoever owns them.
#include <gtest/gtest.h>

#include "richtext/RVPersist.h"
#include "richtext/RVStylePersist.h"

using namespace fxn;

namespace {

// Text styles whose font names tell them apart (names of one length give blocks of one size).
QByteArray textBlock(const QString& fontName, bool withUnknown = false) {
    TFontInfo f;
    f.FontName = fontName;
    f.SizeDouble = 22;
    if (withUnknown) {
        TRVPersistWriter value;
        value.WriteInteger(7);
        f.UnknownProps.append({QByteArray("Mystery"), value.Data()});
    }
    return WriteTextStylesCollection({TFontInfo(), f}, false);
}

QString fontOfRead(const QByteArray& block, bool* unknown = nullptr) {
    std::vector<TFontInfo> read;
    bool found = false;
    if (!ReadTextStylesCollection(block, read, found) || read.size() != 2) return QString();
    if (unknown) *unknown = found;
    return read[1].FontName;
}

}  // namespace

TEST(StylePersist, RepeatedReadsFollowTheBytes) {
    // A borrowed buffer rewritten in place between two reads: the second read sees the change.
    const QByteArray alpha = textBlock(QStringLiteral("Alpha")),
                     bravo = textBlock(QStringLiteral("Bravo"));
    ASSERT_EQ(alpha.size(), bravo.size());
    QByteArray storage = alpha;
    storage.detach();
    EXPECT_EQ(fontOfRead(QByteArray::fromRawData(storage.constData(), storage.size())),
              QStringLiteral("Alpha"));
    std::copy(bravo.begin(), bravo.end(), storage.begin());
    EXPECT_EQ(fontOfRead(QByteArray::fromRawData(storage.constData(), storage.size())),
              QStringLiteral("Bravo"));

    // Many different blocks in turn, then the first ones again.
    const QStringList names = {QStringLiteral("Alpha"), QStringLiteral("Bravo"),
                               QStringLiteral("Delta"), QStringLiteral("Gamma"),
                               QStringLiteral("Kappa"), QStringLiteral("Omega")};
    for (int round = 0; round < 2; ++round)
        for (const QString& name : names) EXPECT_EQ(fontOfRead(textBlock(name)), name);

    // A damaged block fails every time, also after the intact one was read.
    QByteArray damaged = alpha;
    damaged.chop(3);
    for (int k = 0; k < 2; ++k) {
        std::vector<TFontInfo> read;
        bool unknown = false;
        EXPECT_FALSE(ReadTextStylesCollection(damaged, read, unknown));
    }
}

TEST(StylePersist, UnknownPropertiesAreReportedOnEveryRead) {
    const QByteArray plain = textBlock(QStringLiteral("Alpha"));
    const QByteArray odd = textBlock(QStringLiteral("Alpha"), true);
    for (int k = 0; k < 2; ++k) {
        bool unknown = true;
        EXPECT_EQ(fontOfRead(plain, &unknown), QStringLiteral("Alpha"));
        EXPECT_FALSE(unknown);
        EXPECT_EQ(fontOfRead(odd, &unknown), QStringLiteral("Alpha"));
        EXPECT_TRUE(unknown);
        std::vector<TFontInfo> read;
        bool kept = false;
        ASSERT_TRUE(ReadTextStylesCollection(odd, read, kept));
        ASSERT_EQ(read.size(), 2u);
        ASSERT_EQ(read[1].UnknownProps.size(), 1);
        EXPECT_EQ(read[1].UnknownProps[0].first, QByteArray("Mystery"));
    }
}

TEST(StylePersist, TemplatesReadAgainAreWholeCopies) {
    // A collection taken from a repeated read is the reader's own: changing it changes no later
    // read.
    TRVStyleTemplateCollection source;
    source.AddStandardStyleTemplates();
    const QByteArray block = WriteStyleTemplatesCollection(source);
    TRVStyleTemplateCollection first, second;
    bool unknown = false;
    ASSERT_TRUE(ReadStyleTemplatesCollection(block, first, unknown));
    ASSERT_GT(first.Count(), 0);
    const QString name = first[0].Name;
    first[0].Name = QStringLiteral("Changed");
    ASSERT_TRUE(ReadStyleTemplatesCollection(block, second, unknown));
    ASSERT_EQ(second.Count(), source.Count());
    EXPECT_EQ(second[0].Name, name);
    EXPECT_EQ(WriteStyleTemplatesCollection(second), block);
}
