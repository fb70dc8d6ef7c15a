// The open project as the analyzer window's actions need it: the narrow interface, and the one
// over the running data connection.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace fxn {

// The project as the window's actions need it.
class IFxnAnalyzerProject {
public:
    virtual ~IFxnAnalyzerProject() = default;
    virtual QString ProjectTitle() = 0;
    virtual bool ProjectModified() = 0;
    virtual bool DeleteLibraryItem(const QString& anId) = 0;
    virtual bool KeywordExists(const QString& anId) = 0;
    virtual bool DeleteKeyword(const QString& anId) = 0;
    virtual bool AddToUserDictionary(const QString& aWord) = 0;
    virtual QString LibraryItemCaption(const QString& anId) = 0;
    virtual int LibraryItemKind(const QString& anId) = 0;
};
// The project of the running data connection.
std::unique_ptr<IFxnAnalyzerProject> FxnAnalyzerConnectionProject();

}  // namespace fxn
