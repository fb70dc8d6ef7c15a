// The rules of the "Topic properties" panel without its widgets: the rows of a topic (system
// properties, the aliases count, the page break flag, the custom properties), the write of each
// edit and what it shows afterwards, and the custom-property commands with their refusals. It
// reaches the project through IFxnTopicPropertiesStore.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

#include "data/client/Fxn.Data.TopicPropertiesStore.h"

namespace fxn {

class TFxnTopicPropertiesLogic {
public:
    // Row names and tags.
    static constexpr const char* kGroupSystem = "fxn_grp_5y5t3m_fxn";
    static constexpr const char* kGroupHtml = "fxn_grp_h7ml_fxn";
    static constexpr const char* kGroupReport = "fxn_grp_r3p0rt_fxn";
    static constexpr const char* kGroupCustom = "fxn_grp_cu5t0m_fxn";
    static constexpr const char* kDescription = "fxn_sys_d35cr1pt10n_fxn";
    static constexpr const char* kHelpId = "fxn_sys_h31p1d_fxn";
    static constexpr const char* kHelpContext = "fxn_sys_h31pctx_fxn";
    static constexpr const char* kAliases = "fxn_sys_h3lpaliases_fxn";
    static constexpr const char* kPageBreakBefore = "fxn_sys_p4g3brak3b3fore_fxn";
    static constexpr int kTagCategory = -99;
    static constexpr int kTagSystem = -49;
    static constexpr int kTagCustom = 0;

    enum class Kind { Category, Text, Integer, Aliases, Check };
    struct Row {
        Kind RowKind;
        QString Name;
        QString Caption;
        QVariant Value;
        int Tag;
        bool operator==(const Row&) const = default;
    };

    explicit TFxnTopicPropertiesLogic(IFxnTopicPropertiesStore& aStore) : FStore(aStore) {}

    // The rows of a topic in grid order (category rows included); the fixed rows only, empty,
    // without a topic.
    std::vector<Row> Rows(const QString& aTopicId);
    // The text the aliases row shows for a stored list text.
    static QString AliasesDisplay(const QString& aStoredText);
    // Writes an edited row; answers the value the row shows afterwards (the stored one).
    QVariant Edit(const QString& aTopicId, const Row& aRow, const QVariant& aValue);
    // The aliases list edited in the list editor: stored, and the display text it gives.
    QString SetAliases(const QString& aTopicId, const QStringList& aList);

    // The custom-property commands: empty on success (or when nothing was to be done), else the
    // error to show.
    QString AddCustomProperty(const QString& aTopicId, const QString& aName);
    QString RenameCustomProperty(const QString& aTopicId, const QString& anOld,
                                 const QString& aNew);
    static QString DeleteQuestion(const QString& aName);
    void DeleteCustomProperty(const QString& aTopicId, const QString& aName);

    // A row name for a new custom property row: "cst" and a new 32-character id.
    static QString NewCustomRowName();

private:
    IFxnTopicPropertiesStore& FStore;
};

}  // namespace fxn
