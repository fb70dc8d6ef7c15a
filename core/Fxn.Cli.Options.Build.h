// Options of the build command: build lists and per-build overrides.
#pragma once

#include <QString>
#include <QStringList>

#include "core/Fxn.Cli.Options.h"
#include "core/Fxn.Cli.TextMap.h"
#include "platform/container/Container.h"

namespace fxn {

// Collects what the build command is told: which builds to leave out or restrict to, and values
// that replace project settings for one run. The interface is what callers see, and the class
// below it keeps everything in plain members. Override texts arrive as "name:value", are split in
// the .cpp file and land in one map per kind, where statuses and tags hold a list and the other
// kinds a single text. The getters for lists and maps hand out the live objects, so a caller can
// also change them directly.
class IFxnCliOptionsBuild : public IFxnCliOptions {
public:
    // The reference is to the member itself: a change through it is seen by every later reader,
    // and it must not outlive the options object.
    virtual QStringList& GetExcept() = 0;
    virtual QStringList& GetOnly() = 0;
    virtual bool GetShowHelp() const = 0;
    virtual TFxnTextMap<QStringList>& GetStatusesOverrides() = 0;
    virtual TFxnTextMap<QStringList>& GetTagOverrides() = 0;
    virtual TFxnTextMap<QString>& GetTemplateOverrides() = 0;
    virtual TFxnTextMap<QString>& GetOutputOverrides() = 0;
    virtual TFxnTextMap<QString>& GetVariableOverrides() = 0;
    virtual void SetShowHelp(bool aValue) = 0;
    virtual void AddExcept(const QString& aValue) = 0;
    virtual void AddOnly(const QString& aValue) = 0;
    // The override forms take "name:value"; only the first colon splits.
    virtual void AddOutputOverride(const QString& aValue) = 0;
    // The value part is a comma-separated list, as it is for tags; the other overrides take the
    // value as one text.
    virtual void AddStatusOverride(const QString& aValue) = 0;
    virtual void AddTagOverride(const QString& aValue) = 0;
    virtual void AddTemplateOverride(const QString& aValue) = 0;
    virtual void AddVariableOverride(const QString& aValue) = 0;
    virtual void ClearExcept() = 0;
    virtual void ClearOnly() = 0;
    // The jobs of each build (0: one per core).
    virtual int GetJobs() const { return 0; }
    // The default body drops the value, so an implementation that does not override the pair keeps
    // answering 0.
    virtual void SetJobs(int) {}
    // Every output file written again (none kept because it holds its bytes already).
    virtual bool GetFull() const { return false; }
    // Like SetJobs, ignored unless the implementation overrides both this and GetFull.
    virtual void SetFull(bool) {}
};

// Stores the options without checking them; only the override methods do any parsing.
class TFxnCliOptionsBuild : public IFxnCliOptionsBuild {
public:
    QStringList& GetExcept() override { return FExcept; }
    QStringList& GetOnly() override { return FOnly; }
    bool GetShowHelp() const override { return FShowHelp; }
    TFxnTextMap<QStringList>& GetStatusesOverrides() override { return FStatusesOverrides; }
    TFxnTextMap<QStringList>& GetTagOverrides() override { return FTagOverrides; }
    TFxnTextMap<QString>& GetTemplateOverrides() override { return FTemplateOverrides; }
    TFxnTextMap<QString>& GetOutputOverrides() override { return FOutputOverrides; }
    TFxnTextMap<QString>& GetVariableOverrides() override { return FVariableOverrides; }
    void SetShowHelp(bool aValue) override { FShowHelp = aValue; }
    // Appended as given: no trimming and no test for duplicates, so the order and number of calls
    // is kept.
    void AddExcept(const QString& aValue) override { FExcept.append(aValue); }
    void AddOnly(const QString& aValue) override { FOnly.append(aValue); }
    void AddOutputOverride(const QString& aValue) override;
    void AddStatusOverride(const QString& aValue) override;
    void AddTagOverride(const QString& aValue) override;
    void AddTemplateOverride(const QString& aValue) override;
    void AddVariableOverride(const QString& aValue) override;
    void ClearExcept() override { FExcept.clear(); }
    void ClearOnly() override { FOnly.clear(); }
    int GetJobs() const override { return FJobs; }
    void SetJobs(int aValue) override { FJobs = aValue; }
    bool GetFull() const override { return FFull; }
    void SetFull(bool aValue) override { FFull = aValue; }

private:
    // 0 stands for one job per core, so an untouched options object builds in parallel.
    int FJobs = 0;
    bool FFull = false;
    QStringList FExcept;
    QStringList FOnly;
    bool FShowHelp = false;
    TFxnTextMap<QString> FOutputOverrides;
    TFxnTextMap<QStringList> FStatusesOverrides;
    TFxnTextMap<QStringList> FTagOverrides;
    TFxnTextMap<QString> FTemplateOverrides;
    TFxnTextMap<QString> FVariableOverrides;
};

namespace options_build {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
