// Tag templates of HTML templates and links of the first video site.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "QtPrint.h"
#include "core/Fxn.Cli.Services.Templates.HTML.Tags.h"
#include "core/Fxn.Cli.Services.YouTube.h"
#include "core/base/Fxn.Services.Files.h"
#include "core/base/Fxn.Services.DebugLogging.h"

using namespace fxn;

namespace {

// Checks how an HTML snippet is picked for a media extension, how snippets travel to and from
// files in a tags subfolder, and how video links become embed addresses. The fixture registers the
// services in a container, builds it and resolves one tag list, to which tests add items made by
// Tag(). An item without extensions serves as the default for its kind. Tag() leaves the kind as
// constructed, and the lookups for movies find such items. The link tests need no container and
// call the service directly.
TFxnCliServiceTemplateHtmlTag Tag(QStringList extensions, const char* content) {
    TFxnCliServiceTemplateHtmlTag t;
    t.Extensions = std::move(extensions);
    t.Content = QString::fromUtf8(content);
    return t;
}

struct TagsFixture : ::testing::Test {
    container::Container c;
    QTemporaryDir dir;
    std::shared_ptr<IFxnCliServiceTemplateHtmlTagList> list;
    void SetUp() override {
        // Types are registered before build() and the list is resolved after it. Keep this order
        // when adding a service.
        services_debuglogging::RegisterTypes(c);
        services_files::RegisterTypes(c);
        services_templates_html_tags::RegisterTypes(c);
        c.build();
        list = c.create<IFxnCliServiceTemplateHtmlTagList>();
    }
    void Write(const QString& name, const QByteArray& content) {
        // QFile does not create missing folders, so the subfolder is made first. mkpath also
        // succeeds when it already exists, which allows several calls in one test.
        QDir(dir.path()).mkpath(QStringLiteral("tags"));
        QFile f(dir.filePath(QStringLiteral("tags/") + name));
        // A failed assertion leaves only this helper, and the calling test carries on. The file is
        // closed by the destructor of f.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
};

}  // namespace

TEST_F(TagsFixture, EveryResolveIsANewList) {
    auto other = c.create<IFxnCliServiceTemplateHtmlTagList>();
    list->AddItem(Tag({}, "x"));
    EXPECT_EQ(other->Count(), 0);
}

TEST_F(TagsFixture, ContentForAKindAndExtension) {
    const auto movie = TFxnCliServiceTemplateHtmlTagKind::htkMovie;
    // With no items in the list the built-in snippets answer: the iframe for the two video sites,
    // whatever the case of the name, and the video element for mp4.
    EXPECT_EQ(list->GetTagContentFor(movie, QStringLiteral("YouTube")),
              QString::fromUtf8(kFxnHtmlTagIframeSnippet));
    EXPECT_EQ(list->GetTagContentFor(movie, QStringLiteral("vimeo")),
              QString::fromUtf8(kFxnHtmlTagIframeSnippet));
    EXPECT_EQ(list->GetTagContentFor(movie, QStringLiteral("mp4")),
              QString::fromUtf8(kFxnHtmlTagVideoSnippet));
    // An item that names the extension wins over the defaults wherever it stands. Among defaults
    // the last one added wins, so ogv gets the second.
    list->AddItem(Tag({}, "default 1"));
    list->AddItem(Tag({"mp4", "webm"}, "mp4 snippet"));
    list->AddItem(Tag({}, "default 2"));
    EXPECT_EQ(list->GetTagContentFor(movie, QStringLiteral("MP4")), QStringLiteral("mp4 snippet"));
    EXPECT_EQ(list->GetTagContentFor(movie, QStringLiteral("ogv")), QStringLiteral("default 2"));
    // Indexes start at zero, so with three items 3 is just past the end and throws. Deleting index
    // 2 then uncovers the first default.
    EXPECT_THROW(list->DeleteItem(3), std::exception);
    list->DeleteItem(2);
    EXPECT_EQ(list->GetTagContentFor(movie, QStringLiteral("ogv")), QStringLiteral("default 1"));
}

TEST_F(TagsFixture, LoadsMovieFilesOfTheTagsFolder) {
    // The part after the underscore lists the extensions, separated by commas, and a bare movie
    // makes a default. Both html and txt files are read, while a name not starting with movie is
    // passed over, hence two items.
    Write(QStringLiteral("movie.html"), "<default/>");
    Write(QStringLiteral("movie_mp4,webm.txt"), "<mp4/>");
    Write(QStringLiteral("other.html"), "<no/>");
    list->LoadFromFolder(dir.path());
    ASSERT_EQ(list->Count(), 2);
    const auto movie = TFxnCliServiceTemplateHtmlTagKind::htkMovie;
    EXPECT_EQ(list->GetTagContentFor(movie, QStringLiteral("webm")), QStringLiteral("<mp4/>"));
    EXPECT_EQ(list->GetTagContentFor(movie, QStringLiteral("avi")), QStringLiteral("<default/>"));
    // Loading from a folder that does not exist empties the list instead of keeping the earlier
    // items.
    list->LoadFromFolder(dir.filePath(QStringLiteral("missing")));
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(TagsFixture, SavingReplacesTheFilesOnlyForANonEmptyList) {
    Write(QStringLiteral("movie_old.html"), "old");
    // The list is still empty, so saving must not touch the files already there.
    list->SaveToFolder(dir.path());
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("tags/movie_old.html"))));
    list->AddItem(Tag({"mp4", "webm"}, "a"));
    list->AddItem(Tag({}, "b"));
    list->SaveToFolder(dir.path());
    // The old movie file has been removed, and each item has become one html file named after its
    // extensions.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("tags"))).entryList(QDir::Files, QDir::Name),
              (QStringList{"movie.html", "movie_mp4,webm.html"}));
    auto back = c.create<IFxnCliServiceTemplateHtmlTagList>();
    back->LoadFromFolder(dir.path());
    EXPECT_EQ(back->Count(), 2);
}

TEST(YouTube, RecognitionAndEmbedAddresses) {
    TFxnCliServiceYouTube y;
    struct Case {
        const char* url;
        bool isSite;
        const char* embed;
    };
    // The video id is taken from the v parameter wherever it stands in the query, and the other
    // parameters are dropped. Converted links use https even when the input used http. Links
    // without a scheme, links already in embed form and the bare site root are recognised but
    // returned unchanged. The host needs a slash after it to be recognised, and the site name
    // inside another host's path does not count.
    const Case cases[] = {
        {"https://www.youtube.com/watch?feature=x&v=abc123&t=5", true,
         "https://www.youtube.com/embed/abc123"},
        {"https://youtu.be/abc123", true, "https://www.youtube.com/embed/abc123"},
        {"http://m.youtube.com/watch?v=XYZ", true, "https://www.youtube.com/embed/XYZ"},
        {"https://www.youtube-nocookie.com/EMBED/abc", true,
         "https://www.youtube-nocookie.com/EMBED/abc"},
        {"www.youtube.com/watch?v=abc", true, "www.youtube.com/watch?v=abc"},
        {"//youtube.com/watch?v=abc", true, "//youtube.com/watch?v=abc"},
        {"https://youtube.com/", true, "https://youtube.com/"},
        {"https://example.org/youtube.com/", false, "https://example.org/youtube.com/"},
        {"https://youtube.com", false, "https://youtube.com"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(y.IsUrlFromYouTube(QString::fromUtf8(k.url)), k.isSite) << k.url;
        EXPECT_EQ(y.ConvertYouTubeURLToEmbed(QString::fromUtf8(k.url)), QString::fromUtf8(k.embed))
            << k.url;
    }
}
