// What the keyword association dialog reads and writes of the project, as a narrow store:
// the keyword's caption, the topics linked with it, and the links written back for every topic.
// FxnKeywordAssociationStore is the store over the data connection of the moment.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace fxn {

class IFxnKeywordAssociationStore {
public:
    virtual ~IFxnKeywordAssociationStore() = default;
    virtual QString KeywordCaption(const QString& aKeywordId) = 0;
    virtual QStringList TopicsAssociatedWithKeyword(const QString& aKeywordId) = 0;
    // Links the keyword with every topic of the project the test accepts and unlinks it from
    // the others, the data-aware controls locked meanwhile.
    virtual void WriteAssociations(const QString& aKeywordId,
                                   const std::function<bool(const QString&)>& isAssociated) = 0;
};

// Without a data connection the store reads nothing and writes nothing.
std::unique_ptr<IFxnKeywordAssociationStore> FxnKeywordAssociationStore();

}  // namespace fxn
