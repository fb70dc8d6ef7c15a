// What the generator tests share: a fixture project and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include "generators/u_Fxn_GeneratorBase.h"

namespace fxn::test {

// An in-memory project with two topics, T1 and T2. Tests steer it through the public fields name,
// meta, defaultTopic and kinds; the setters do nothing, so a generator cannot change the fixture.
struct Project : IFxnGeneratorProject {
    QString name;
    QMap<QString, QString> meta;
    // The item id is ignored, so a key put into meta holds for the whole project.
    QString GetItemMetaStringValue(const QString& b, const QString& k, const QString& d) override {
        return meta.value(k, d);
    }
    // Does not look into meta: an integer setting keeps the caller's default even when its key is
    // present.
    int GetItemMetaIntValue(const QString&, const QString&, int d) override { return d; }
    // Only the exact text "1" is true; "true" or an empty value counts as false, and a missing key
    // gives the default.
    bool GetItemMetaBoolValue(const QString&, const QString& k, bool d) override {
        return meta.contains(k) ? meta.value(k) == "1" : d;
    }
    void SetCurrentTopic(const QString&) override {}
    QString GetProjectName() override { return name; }
    QString GetProjectTitle() override { return "Guide"; }
    int GetProjectCodePage() override { return 65001; }
    QString defaultTopic = "T1";
    QString GetProjectDefaultTopic() override { return defaultTopic; }
    void SetProjectDefaultTopic(const QString&) override {}
    QString GetRootTopicId() override { return "ROOT"; }
    QString GetFirstGeneratedTopic() override { return "T1"; }
    QString GetCurrentTopic() override { return "T1"; }
    QStringList GetLibraryItemIds() override { return {}; }
    QStringList GetVariableIds() override { return {}; }
    QString GetItemContentAsText(const QString&) override { return {}; }
    void SetItemContentFromText(const QString&, const QString&) override {}
    void DeleteLibraryItem(const QString&) override {}
    QVariant GetProjectSettingsSnapshot() override { return {}; }
    void RestoreProjectSettingsSnapshot(const QVariant&) override {}
    void ApplyProjectSettingsOverrides(const QString&) override {}
    std::vector<std::pair<QString, QString>> GetTopicHelpIds() override {
        return {{"T1", "intro"}, {"T2", "setup"}};
    }
    QMap<QString, int> kinds;
    // A topic without an entry has kind 0, which the export takes for a normal topic.
    int GetTopicKind(const QString& aTopicId) override { return kinds.value(aTopicId); }
    // Case is ignored, so "SETUP" finds T2; an unknown help id gives an empty string.
    QString FindTopicWithHelpId(const QString& aHelpId) override {
        for (const auto& [id, helpId] : GetTopicHelpIds())
            if (helpId.compare(aHelpId, Qt::CaseInsensitive) == 0) return id;
        return {};
    }
};

// A failed assertion leaves only this function, so the calling test goes on without the file.
inline void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Paths are cut by the length of root, so root should end in a slash. Sorting makes the list
// comparable, as the iterator promises no order.
inline QStringList filesUnder(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next().mid(root.size());
    out.sort();
    return out;
}

// A generator on the fixture project whose template (any folder) has the given kind, extension
// and settings; its log lines go to `lines` as "<type> <text>".
template <class G>
std::unique_ptr<G> MakeGenerator(Project& project, const TFxnTemplateVariableInfoArray& variables,
                                 const QString& kind, QStringList& lines) {
    // The callbacks keep references to variables and lines, and the generator a pointer to the
    // project; all three must outlive it.
    auto g = std::make_unique<G>();
    g->SetProject(&project);
    g->Environment().GetTemplateInfoFromPath = [&variables, kind](const QString& p) {
        TFxnTemplateInfo t;
        t.folder = p;
        t.kind = kind;
        t.extension = kind;
        t.variables = variables;
        return t;
    };
    g->OnLog = [&lines](TFxnGeneratorBase*, const QString& s, TFxnGeneratorLogType t) {
        lines << QString::number(t) + u' ' + s;
    };
    return g;
}

// A missing file and an empty one give the same empty result.
inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace fxn::test
