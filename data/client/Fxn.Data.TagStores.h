// The project's tags table as the build tag manager and the conditional-section dialog need it:
// the narrow stores their rules work over, and the stores over the open project.
#pragma once

#include <QStringList>

namespace fxn {

class TFxnTags;

// The project's tags table as the build tag manager needs it.
class IFxnBuildTagStore {
public:
    virtual ~IFxnBuildTagStore() = default;
    // The custom tags, sorted without regard to case.
    virtual QStringList CustomTags() = 0;
    // Trims the name; an empty name and a system tag's are ignored, an existing tag is kept.
    virtual void CreateTag(const QString& aName) = 0;
    virtual void DeleteCustomTag(const QString& aName) = 0;
};

// The store over the open project's tags table.
class TFxnProjectBuildTagStore : public IFxnBuildTagStore {
public:
    explicit TFxnProjectBuildTagStore(TFxnTags& aTags) : FTags(aTags) {}
    QStringList CustomTags() override;
    void CreateTag(const QString& aName) override;
    void DeleteCustomTag(const QString& aName) override;

private:
    TFxnTags& FTags;
};

// The tags the conditional-section dialog offers.
class IFxnConditionTagSource {
public:
    virtual ~IFxnConditionTagSource() = default;
    virtual QStringList SystemTags() = 0;
    virtual QStringList CustomTags() = 0;
};

// The tags of the data connection's open project (none without a connection), asked at every
// use.
IFxnConditionTagSource& FxnConnectionConditionTags();

}  // namespace fxn
