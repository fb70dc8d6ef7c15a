// The declarations of the program's 18 in-memory project tables (every table but the two content
// tables): fields, key and required fields, defaults of a new row, data-controls group and
// business-rules id, by logical name, and a factory making a ready table.
//
// Choices made here:
// - Field order, types and maximum lengths are those of the served schema (the one field list
//   of data/Fxn.Schemas.Fxn5.Fields.h carries the lengths the client tables declare); the key
//   and required flags and the defaults are the client's own and differ from the served ones
//   (topics_keywords requires no field, the meta tables require only their key, ...).
// - The tables keep no indexes; the key fields together form the table's unique
//   (case-insensitive) key. A meta table's key is the pair of meta key and owner id, so two
//   owners may hold the same meta key while the same pair is refused.
// - Logical names are matched without regard to case.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include "platform/dataset/MemTable.h"

namespace fxn::data {

// Groups of data-aware controls locked together; a set of groups is one byte (bit 1 << group).
enum TFxnDataCtrlGroup : std::uint8_t {
    dcgFxn,
    dcgProject,
    dcgTopics,
    dcgKeywors,
    dcgLibrary,
    dcgBuilds,
    dcgTags,
    dcgStatus
};
using TFxnDataCtrlGroups = std::uint8_t;
constexpr TFxnDataCtrlGroups dcgAll = 255;
constexpr TFxnDataCtrlGroups DataCtrlGroupBit(TFxnDataCtrlGroup aGroup) {
    return static_cast<TFxnDataCtrlGroups>(1u << aGroup);
}

// The 18 logical names in the data connection's order ("fxnmeta", "projects", "projectsmeta",
// "topics", ...).
const QStringList& ClientTableNames();

// True for one of the 18 logical names.
bool IsClientTable(const QString& aLogicalName);

// The declarations below raise EDADataError for a name that is not one of the 18.
const dataset::TableDef& ClientTableDef(const QString& aLogicalName);
// Field name -> default value written into a new row's null fields.
const QVariantMap& ClientTableDefaults(const QString& aLogicalName);
TFxnDataCtrlGroup ClientTableGroup(const QString& aLogicalName);
// "ClientRules.Topics", ...
const QString& ClientTableRulesID(const QString& aLogicalName);

// The logical names of the tables in the given groups, in the order of ClientTableNames (which
// is also the order the groups list their tables in).
QStringList ClientTablesOfGroups(TFxnDataCtrlGroups aGroups);

// The fields that carry a field-rules id: table (logical name), field, id.
struct TFxnClientFieldRules {
    QString Table;
    QString Field;
    QString RulesID;
};
const std::vector<TFxnClientFieldRules>& ClientFieldRules();

// A new open, empty in-memory table named after the logical name (the served table's name, which
// its deltas carry), with its defaults and unique key; with aWithRules, given its business-rules id
// and the field-rules ids of its fields (the ids must be registered, see
// RegisterClientTableRules).
std::unique_ptr<dataset::TDAMemTable> CreateClientTable(const QString& aLogicalName,
                                                        bool aWithRules = true);

// Registers under each "ClientRules.<Name>" id the plain typed wrapper of its table, so every
// client table answers its typed interface, and plain field rules under the field-rules ids. The
// program's own client rules register over these ids after it (registering an id again replaces
// it).
void RegisterClientTableRules();

}  // namespace fxn::data
