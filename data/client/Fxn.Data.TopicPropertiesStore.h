// A topic's fields, meta values and custom properties as the topic properties panel needs them:
// the narrow store its rules work over, and the store over the open project of a data
// connection.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace fxn {

class TmodDataConnection;

class IFxnTopicPropertiesStore {
public:
    virtual ~IFxnTopicPropertiesStore() = default;
    virtual bool IsOpen() = 0;
    virtual QString Description(const QString& aTopicId) = 0;
    virtual void SetDescription(const QString& aTopicId, const QString& aValue) = 0;
    virtual QString HelpId(const QString& aTopicId) = 0;
    virtual void SetHelpId(const QString& aTopicId, const QString& aValue) = 0;
    virtual int HelpContext(const QString& aTopicId) = 0;
    virtual void SetHelpContext(const QString& aTopicId, int aValue) = 0;
    // The "Aliases" meta value as stored, and as a list.
    virtual QString AliasesText(const QString& aTopicId) = 0;
    virtual QStringList Aliases(const QString& aTopicId) = 0;
    virtual void SetAliases(const QString& aTopicId, const QStringList& aList) = 0;
    virtual void SetAliasesText(const QString& aTopicId, const QString& aText) = 0;
    virtual bool PageBreakBefore(const QString& aTopicId) = 0;
    virtual void SetPageBreakBefore(const QString& aTopicId, bool aValue) = 0;
    // Custom properties (key, value) in the store's order.
    virtual std::vector<std::pair<QString, QString>> CustomProperties(const QString& aTopicId) = 0;
    virtual bool CustomPropertyExists(const QString& aTopicId, const QString& aName) = 0;
    virtual void SetCustomProperty(const QString& aTopicId, const QString& aName,
                                   const QString& aValue) = 0;
    virtual bool RenameCustomProperty(const QString& aTopicId, const QString& anOld,
                                      const QString& aNew) = 0;
    virtual void DeleteCustomProperty(const QString& aTopicId, const QString& aName) = 0;
};

// The store over the open project of the connection the getter gives (asked at every use; no
// project: IsOpen false, and every other call raises "No project is open.").
class TFxnTopicPropertiesConnectionStore : public IFxnTopicPropertiesStore {
public:
    explicit TFxnTopicPropertiesConnectionStore(std::function<TmodDataConnection*()> aConnection)
        : FConnection(std::move(aConnection)) {}
    bool IsOpen() override;
    QString Description(const QString& id) override;
    void SetDescription(const QString& id, const QString& v) override;
    QString HelpId(const QString& id) override;
    void SetHelpId(const QString& id, const QString& v) override;
    int HelpContext(const QString& id) override;
    void SetHelpContext(const QString& id, int v) override;
    QString AliasesText(const QString& id) override;
    QStringList Aliases(const QString& id) override;
    void SetAliases(const QString& id, const QStringList& list) override;
    void SetAliasesText(const QString& id, const QString& text) override;
    bool PageBreakBefore(const QString& id) override;
    void SetPageBreakBefore(const QString& id, bool v) override;
    std::vector<std::pair<QString, QString>> CustomProperties(const QString& id) override;
    bool CustomPropertyExists(const QString& id, const QString& name) override;
    void SetCustomProperty(const QString& id, const QString& name, const QString& v) override;
    bool RenameCustomProperty(const QString& id, const QString& o, const QString& n) override;
    void DeleteCustomProperty(const QString& id, const QString& name) override;

private:
    TmodDataConnection* open();
    TmodDataConnection& c();
    std::function<TmodDataConnection*()> FConnection;
};

}  // namespace fxn
