// A project for the paginated builds: a new project through the data connection with topics,
// their content (text, links to topics and addresses, anchors, pictures) and one build; the
// generator of a kind from the kind table, its log kept; outside tools run with an argument
// vector. Shared by the PDF and Word build tests.
#pragma once

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <array>

#include "TestFiles.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.BuildsMeta.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsMeta.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "generators/u_Fxn_GeneratorBase.h"
#include "generators/u_Fxn_GeneratorBaseReport.h"
#include "richtext/RVGraphic.h"
#include "richtext/RVItem.h"
#include "platform/container/Container.h"
#include "templates/u_Cli_Templates.h"

namespace fxn::test {

// The output of a program run (standard output, then its exit code).
struct RunResult {
    QByteArray out;
    int code = -1;
};
inline RunResult run(const QString& program, const QStringList& args, int timeoutMs = 120000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStandardPaths::findExecutable(program), args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {p.readAll(), -1};
    }
    return {p.readAll(), p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1};
}

class ReportProject : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(root + "project");
        connection = std::make_unique<TmodDataConnection>();
        ASSERT_FALSE(connection->Projects().NewProject(root + "project/guide.fxn").isEmpty());
        connection->Projects().SetProjectTitle("Guide");
        connection->Projects().SetProjectAuthor("Ann Writer");
        build = connection->Builds().CreateBuild();
        // The shipped templates, copied into the user's templates folder the catalogue reads (so
        // that their generator settings are known).
        container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>().SetTemplatesUserPath(
            root + "templates/");
        for (const char* kind : {"pdf", "word"}) copyShipped(kind, shipped(kind));
        TFxnTemplates::Global()->UpdateTemplateList();
    }
    void TearDown() override {
        connection->Projects().CloseProject();
        connection.reset();
    }
    QString topic(const QString& caption, const QString& helpId, const QString& parent = {}) {
        const QString id = connection->Topics().CreateTopic();
        connection->Topics().SetTopicCaption(id, caption);
        connection->Topics().SetTopicHelpId(id, helpId);
        if (!parent.isEmpty()) connection->Topics().MoveTopic(id, parent, ftamAddChild);
        return id;
    }
    // One piece of a topic's content: a paragraph of text, a link to a topic or an address at
    // its end, an anchor on it, or a picture of a size (in pixels, "BMP" or "PNG") on a line of
    // its own. A topic link may name an anchor of its target.
    struct Para {
        QString text;
        QString linkTopic, linkUrl, anchor;
        QSize picture;
        const char* pictureFormat = "PNG";
        QString linkAnchor;
    };
    void content(const QString& aTopicId, const std::vector<Para>& paras) {
        TFxnEditor& f = TFxnEditor::Instance();
        TRVEditor* e = f.CreateTemporaryEditor();
        TRVDocument& d = e->Document();
        TRVStyle& s = *d.GetRVStyle();
        d.RootProperties.UseStyleTemplates = false;
        d.Clear();
        TFontInfo link;
        link.Jump = true;
        s.TextStyles.push_back(link);
        const int linkStyle = int(s.TextStyles.size()) - 1;
        for (const Para& p : paras) {
            if (p.picture.isValid()) {
                QImage image(p.picture, QImage::Format_RGB32);
                image.fill(Qt::darkCyan);
                // Pictures are stored in the library; the item names its library item.
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                image.save(&buffer, p.pictureFormat);
                TFxnLibraryItems& library = connection->LibraryItems();
                const QString picture = library.CreateItem();
                library.SetItemKind(picture, 1);
                library.SetItemSource(picture, 1);
                library.SetItemExtension(picture, QString::fromLatin1(p.pictureFormat).toLower());
                library.SetItemContentFromBytes(picture, bytes);
                auto item = std::make_unique<TRVGraphicItemInfo>(&d);
                item->StyleNo = rvsPicture;
                item->ItemText = picture;
                item->Image = TRVGraphicObject::FromData(bytes);
                d.AddItem(std::move(item), 0);
                continue;
            }
            TCustomRVItemInfo& text = d.AddText(p.text, 0, 0);
            if (!p.anchor.isEmpty()) {
                text.Checkpoint = std::make_unique<TRVCPInfo>();
                text.Checkpoint->Name = p.anchor;
            }
            if (p.linkTopic.isEmpty() && p.linkUrl.isEmpty()) continue;
            TFxnHyperlinkInfo info;
            info.Kind = p.linkUrl.isEmpty() ? TFxnHyperlinkKind::hlkTopic
                                            : TFxnHyperlinkKind::hlkInternetMail;
            info.Param1 = p.linkUrl.isEmpty() ? p.linkTopic : p.linkUrl;
            if (p.linkUrl.isEmpty()) info.Param2 = p.linkAnchor;
            TCustomRVItemInfo& item = d.AddText(
                p.linkUrl.isEmpty() ? QStringLiteral(" see there") : p.linkUrl, linkStyle, -1);
            item.Tag = TFxnEditorHelper::SetHyperlinkInfoToString(info);
        }
        f.MoveCarretToEnd(e);
        f.SetAsTopicContent(e, aTopicId);
        f.DestroyTemporaryEditor(e);
    }
    void meta(const QString& key, const QString& value) {
        connection->BuildsMeta().SetItemMetaStringValue(build, key, value);
    }
    std::unique_ptr<TFxnGeneratorBase> generator(const char* kind) {
        auto make = TFxnGeneratorBase::GetGeneratorClassFromBuildKind(QString::fromLatin1(kind));
        EXPECT_TRUE(bool(make));
        std::unique_ptr<TFxnGeneratorBase> g = make();
        g->GeneratorInfo().SetCurrentBuildId(build);
        lines.clear();
        g->OnLog = [this](TFxnGeneratorBase*, const QString& s, TFxnGeneratorLogType t) {
            lines << QString::number(t) + u' ' + s;
        };
        return g;
    }
    QString log() const { return lines.join(u'\n'); }
    // The shipped template of a kind, as the build tree holds it, and its copy in the user's
    // templates folder.
    static QString built(const char* kind) {
        return qEnvironmentVariable("FXN_BIN_DIR") + "/Templates/" + kind + "/default/";
    }
    QString shipped(const char* kind) const { return root + "templates/" + kind + "/shipped/"; }
    void copyShipped(const char* kind, const QString& folder) {
        QDir().mkpath(folder);
        for (const QString& name : QDir(built(kind)).entryList(QDir::Files))
            QFile::copy(built(kind) + name, folder + name);
    }
    // A copy of the shipped template with some keys of its settings replaced (section, key,
    // value), in a folder of its own.
    QString templateWith(const char* kind, const std::vector<std::array<QString, 3>>& changes) {
        const QString folder =
            root + "templates/" + kind + "/changed" + QString::number(++templates) + u'/';
        copyShipped(kind, folder);
        QStringList info = QString::fromUtf8(readFile(folder + "template.info")).split(u'\n');
        for (const auto& [sec, key, value] : changes) {
            bool done = false;
            QString current;
            for (QString& line : info) {
                if (line.startsWith(u'[')) current = line.mid(1, line.indexOf(u']') - 1);
                if (current == sec && line.startsWith(key + u'=')) {
                    line = key + u'=' + value;
                    done = true;
                }
            }
            if (!done) {
                const qsizetype at = info.indexOf(u'[' + sec + u']');
                if (at < 0)
                    info << u'[' + sec + u']' << key + u'=' + value;
                else
                    info.insert(at + 1, key + u'=' + value);
            }
        }
        writeFile(folder + "template.info", info.join(u'\n').toUtf8());
        TFxnTemplates::Global()->UpdateTemplateList();
        return folder;
    }

    QTemporaryDir dir;
    QString root = dir.path() + u'/';
    QString out = root + "build/out/";
    std::unique_ptr<TmodDataConnection> connection;
    QString build;
    QStringList lines;
    int templates = 0;
};

// How report builds paginate, for tests that compare the ways: Set while the object lives,
// the defaults back when it goes (parts allowed, set aside after the usual count of items,
// parts of the usual length drawn from layouts that keep their lines).
struct PaginationMode {
    PaginationMode() = default;
    PaginationMode(const PaginationMode&) = delete;
    ~PaginationMode() {
        Set(true, 0);
        TFxnGeneratorBaseReport::SetPagesLaidOutWhole(-1);
    }
    static void Set(bool aPartsAllowed, int aSetAsideAfter) {
        TFxnGeneratorBaseReport::SetPartsAllowed(aPartsAllowed);
        TFxnGeneratorBaseReport::SetItemsBeforeSetAside(aSetAsideAfter);
    }
};

}  // namespace fxn::test
