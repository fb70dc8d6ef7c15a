// The database service: turns a flat table of parent/child rows into an indented text outline
// (one caption per line, children below their parent, one tab more per level). The server uses
// it for the table of contents of a project file.
#pragma once

#include <memory>
#include <QString>

#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.h"
#include "server/DAEUniDACDriver.h"

namespace fxn::container {
class Container;
}

namespace fxn {

class IFxnServiceDatabase : public virtual IFxnService {
public:
    // The descendants of the row aRootId (ids compared without case) as lines joined by CR LF,
    // siblings by their order (NULL reads as 0; equal orders keep the dataset order), each line
    // indented by one tab per level below the root's children. A row whose parent matches no row
    // goes under the root. Empty when the root is missing or has no descendants. Any failure (a
    // missing field, two ids equal without case, a row that would be its own ancestor) is logged
    // and answers what was built so far. Leaves the dataset unfiltered and moved.
    virtual QString DataSetToTreeStringIndented(svr::IDADataset& aDataSet, const QString& aFieldId,
                                                const QString& aFieldParentId,
                                                const QString& aFieldOrder,
                                                const QString& aFieldCaption,
                                                const QString& aRootId) = 0;
};

class TFxnServiceDatabase : public TFxnService, public IFxnServiceDatabase {
public:
    FXN_CLASS_NAME(TFxnServiceDatabase)
    TFxnServiceDatabase();
    ~TFxnServiceDatabase() override;
    void inject(fxn::container::Container& aContainer);

    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;  // not owned

    QString DataSetToTreeStringIndented(svr::IDADataset& aDataSet, const QString& aFieldId,
                                        const QString& aFieldParentId, const QString& aFieldOrder,
                                        const QString& aFieldCaption,
                                        const QString& aRootId) override;

private:
    struct TTreeItem;
    class TTree;
    std::unique_ptr<TTree> FTree;  // kept for the service's life, cleared around every call
};

namespace services_database {
void RegisterTypes(fxn::container::Container& aContainer);
}

}  // namespace fxn
