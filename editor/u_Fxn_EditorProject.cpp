/*
 * Answers the editor layer's questions about the open project by forwarding them to the data
 * connection, and holds the one pointer through which that layer finds its project. The adapter
 * keeps no data of its own: it looks the connection up on each call, so opening or closing a
 * project takes effect at once. FxnEditorProject gives null until FxnInstallEditorProjectData or
 * FxnSetEditorProject has run, and the later of these calls wins. Results leave as values, not as
 * pointers into the connection's objects.
 */
#include "editor/u_Fxn_EditorProject.h"

#include <QFileInfo>

#include "core/Fxn.Cli.Services.Strings.h"
#include "data/client/Fxn.Data.BuildsTags.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.LibraryItemsCache.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Tags.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsEx.h"
#include "platform/container/Container.h"

namespace fxn {

namespace {

// Never deleted here: whoever sets a project keeps it alive until another one, or null, takes its
// place.
IFxnEditorProject* gProject = nullptr;

// The open project of the data connection; every query is neutral while none is open.
class TFxnEditorProjectData : public IFxnEditorProject {
public:
    // Null stands for no open project, so the methods test it before they reach through it, and
    // none stores the result for a later call.
    static TmodDataConnection* c() { return TmodDataConnection::Instance(); }

    // The fields are copied out of the cache's record, so a caller holds nothing that a later
    // change of the cache could leave dangling. A missing connection and an id the cache does not
    // know give the same empty answer.
    std::optional<TFxnEditorCachedItem> GetItemFromCache(const QString& id) override {
        if (!c()) return std::nullopt;
        const TFxnLibraryItemsCacheInfo* info = c()->LibraryItemsCache().GetItemFromCache(id);
        if (!info) return std::nullopt;
        return TFxnEditorCachedItem{info->Caption, info->HintTitle, info->HintDescription,
                                    info->Width, info->Height};
    }
    QString GetItemCaption(const QString& id) override {
        return c() ? c()->LibraryItems().GetItemCaption(id) : QString();
    }
    int GetItemKind(const QString& id) override {
        return c() ? c()->LibraryItems().GetItemKind(id) : 0;
    }
    // The fallback is -1 here but 0 for the kind, so a caller testing for "no item" needs the
    // right one of the two.
    int GetItemSource(const QString& id) override {
        return c() ? c()->LibraryItems().GetItemSource(id) : -1;
    }
    QString GetItemExtension(const QString& id) override {
        return c() ? c()->LibraryItems().GetItemExtension(id) : QString();
    }
    QString GetItemUrlLink(const QString& id) override {
        return c() ? c()->LibraryItems().GetItemUrlLink(id) : QString();
    }
    QString GetItemUrlFileAbsolute(const QString& id) override {
        return c() ? c()->LibraryItems().GetItemUrlFileAbsolute(id) : QString();
    }
    // A null buffer means no content, while a stored but empty content comes back as an optional
    // that holds an empty array. The bytes are taken before the buffer is freed on return.
    std::optional<QByteArray> GetItemContent(const QString& id) override {
        if (!c()) return std::nullopt;
        std::unique_ptr<QBuffer> b = c()->LibraryItems().GetItemContent(id);
        if (!b) return std::nullopt;
        return b->data();
    }
    QString GetItemContentAsText(const QString& id) override {
        return c() ? c()->LibraryItems().GetItemContentAsText(id) : QString();
    }
    // Without a connection the caller's own default comes back, just as it is passed on for the
    // lookup otherwise.
    QString GetItemMetaStringValue(const QString& id, const QString& key,
                                   const QString& def) override {
        return c() ? c()->LibraryItemsMeta().GetItemMetaStringValue(id, key, def) : def;
    }
    int GetItemMetaIntValue(const QString& id, const QString& key, int def) override {
        return c() ? c()->LibraryItemsMeta().GetItemMetaIntValue(id, key, def) : def;
    }
    // Works in two steps, since the content can only be attached to an id that exists. An empty
    // id, from a missing connection or a refused creation, means nothing was stored.
    QString CreateItem(const QString& caption, int kind, int source, const QString& ext,
                       const QByteArray& content) override {
        if (!c()) return {};
        TFxnLibraryItems& items = c()->LibraryItems();
        const QString id = items.CreateItemWithFields(caption, kind, source, ext);
        if (!id.isEmpty()) items.SetItemContentFromBytes(id, content);
        return id;
    }
    bool GetCompressIncludedPics() override {
        if (!c()) return true;
        return c()->ProjectsMeta().GetItemMetaBoolValue(
            c()->Projects().GetProjectId(), QStringLiteral("CompressIncludedPics"), true);
    }

    QString GetTopicCaption(const QString& id) override {
        return c() ? c()->Topics().GetTopicCaption(id) : QString();
    }
    QString GetTopicHelpId(const QString& id) override {
        return c() ? c()->Topics().GetTopicHelpId(id) : QString();
    }
    int GetTopicKind(const QString& id) override {
        return c() ? c()->Topics().GetTopicKind(id) : -1;
    }
    // Unlike GetItemContent, this folds "no content" and "empty content" into one empty array.
    QByteArray GetTopicContent(const QString& id) override {
        if (!c()) return {};
        std::unique_ptr<QBuffer> b = c()->Topics().GetTopicContent(id);
        return b ? b->data() : QByteArray();
    }
    QString GetTopicLinkedFile(const QString& id) override {
        return c() ? c()->Topics().GetTopicUrlFile(id) : QString();
    }
    void SetTopicContent(const QString& id, const QByteArray& content) override {
        if (!c()) return;
        // QBuffer wants a non-const array, hence the local copy; it shares the caller's data, as
        // the buffer only reads. It is declared before the buffer so that it outlives it.
        QByteArray bytes = content;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        c()->Topics().SetTopicContent(id, &buffer);
    }
    QString GetCurrentTopic() override { return c() ? c()->Topics().GetCurrentTopic() : QString(); }
    void SetCurrentTopic(const QString& id) override {
        if (c()) c()->Topics().SetCurrentTopic(id);
    }
    // An empty help id is turned away before the search. The root topic counts as not found even
    // when its help id matches, and so does a topic that the build leaves out.
    QString FindGeneratedTopicWithHelpId(const QString& helpId) override {
        if (!c() || helpId.isEmpty()) return {};
        const QString id = c()->TopicsEx().FindTopicWithHelpId(helpId);
        if (id.isEmpty() || id == QLatin1String(kFxnRootTopicId)) return {};
        return c()->TopicsEx().GetTopicIsGenerated(id, false, true) ? id : QString();
    }
    // Only "previous" and "next" look at the sibling flag, and "default", "first" and "last"
    // ignore the starting topic. A project without a default topic falls back to its first one; an
    // unknown word gives an empty id.
    QString GetNavigationTopic(const QString& which, const QString& from, bool sibling) override {
        if (!c()) return {};
        TFxnTopics& t = c()->Topics();
        TFxnTopicsEx& ex = c()->TopicsEx();
        if (which == QLatin1String("default")) {
            const QString d = c()->Projects().GetProjectDefaultTopic();
            return d.isEmpty() ? t.GetTopicFirst() : d;
        }
        if (which == QLatin1String("first")) return t.GetTopicFirst();
        if (which == QLatin1String("last")) return t.GetTopicLast();
        if (which == QLatin1String("parent")) return t.GetTopicParent(from);
        if (which == QLatin1String("previous"))
            return sibling ? ex.GetTopicPreviousSibblingGenerated(from, true)
                           : ex.GetTopicPreviousGenerated(from, true);
        if (which == QLatin1String("next"))
            return sibling ? ex.GetTopicNextSibblingGenerated(from, true)
                           : ex.GetTopicNextGenerated(from, true);
        return {};
    }
    QString GetProjectFolder() override {
        if (!c()) return {};
        // QFileInfo drops the file name and leaves no slash at the end of a folder, so one is
        // added: "/work/manual/guide.prj" gives "/work/manual/".
        return QFileInfo(c()->Projects().GetProjectName()).absolutePath() + u'/';
    }
    QStringList GetTagListAll() override {
        return c() ? c()->Tags().GetTagListAll() : QStringList();
    }
    QStringList GetTagsAssociatedWithBuild(const QString& id) override {
        return c() ? c()->BuildsTags().GetTagsAssociatedWithBuild(id) : QStringList();
    }
    QString FormatCounterCaption(const QString& withCaption, const QString& withoutCaption,
                                 int count, const QString& caption, const QString& name,
                                 bool ooxml) override {
        // The strings service needs the program's utilities: without them only the number.
        container::Container& services = container::ServiceLocator::global();
        // Both tests must come before resolve, and the order matters: the container is asked about
        // the service only once it is built. A count of 7 then gives plain "7", with both formats,
        // the caption and the name ignored.
        if (!services.isBuilt() || !services.isRegistered<IFxnCliServiceStrings>())
            return QString::number(count);
        return services.resolve<IFxnCliServiceStrings>().FormatCounterCaption(
            withCaption, withoutCaption, count, caption, name, ooxml);
    }
};

}  // namespace

void FxnSetEditorProject(IFxnEditorProject* aProject) {
    gProject = aProject;
}
IFxnEditorProject* FxnEditorProject() {
    return gProject;
}

void FxnInstallEditorProjectData() {
    // The static object is made on the first call and lives to the end of the program, so the
    // stored pointer stays valid. Calling again also puts the adapter back after a fixture was
    // set.
    static TFxnEditorProjectData data;
    gProject = &data;
}

}  // namespace fxn
