// The analyzer window's project over the running data connection.
#include "data/client/Fxn.Data.AnalyzerProject.h"

#include "core/Fxn.Cli.Dictionaries.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Projects.h"
#include "platform/spelling/SpellChecker.h"

namespace fxn {

namespace {

// Each call asks the connection running then (none: the neutral answer).
class TFxnConnectionAnalyzerProject : public IFxnAnalyzerProject {
public:
    // An empty title can mean an untitled project or no connection, so a caller cannot tell the
    // two apart from this answer.
    QString ProjectTitle() override {
        TmodDataConnection* c = TmodDataConnection::Instance();
        return c ? c->Projects().GetProjectTitle() : QString();
    }
    bool ProjectModified() override {
        TmodDataConnection* c = TmodDataConnection::Instance();
        // The pointer is tested first, so with no connection the project counts as unmodified.
        return c && c->Projects().GetProjectModified();
    }
    bool DeleteLibraryItem(const QString& anId) override {
        TmodDataConnection* c = TmodDataConnection::Instance();
        return c && c->LibraryItems().DeleteItem(anId);
    }
    bool KeywordExists(const QString& anId) override {
        TmodDataConnection* c = TmodDataConnection::Instance();
        // GetKeywordLevel answers a level, and 0 already counts as an existing keyword. The test
        // must therefore stay ">= 0", as "> 0" would lose the keywords at level 0.
        return c && c->Keywords().GetKeywordLevel(anId) >= 0;
    }
    bool DeleteKeyword(const QString& anId) override {
        TmodDataConnection* c = TmodDataConnection::Instance();
        return c && c->Keywords().DeleteKeyword(anId);
    }
    bool AddToUserDictionary(const QString& aWord) override {
        TmodDataConnection* c = TmodDataConnection::Instance();
        // A running connection may still have no dictionaries, so both pointers are tested before
        // the spell checker is reached. In either case the answer is false.
        IFxnDictionaries* d = c ? c->Dictionaries() : nullptr;
        return d && d->_SpellChecker().AddWordToUserDictionary(aWord);
    }
    QString LibraryItemCaption(const QString& anId) override {
        TmodDataConnection* c = TmodDataConnection::Instance();
        return c ? c->LibraryItems().GetItemCaption(anId) : QString();
    }
    int LibraryItemKind(const QString& anId) override {
        TmodDataConnection* c = TmodDataConnection::Instance();
        // With no connection the kind is -1, not 0, so callers must be ready for a negative value.
        return c ? c->LibraryItems().GetItemKind(anId) : -1;
    }
};

}  // namespace

std::unique_ptr<IFxnAnalyzerProject> FxnAnalyzerConnectionProject() {
    // The object holds no state, so it can be created before a connection exists and kept when the
    // connection changes.
    return std::make_unique<TFxnConnectionAnalyzerProject>();
}

}  // namespace fxn
