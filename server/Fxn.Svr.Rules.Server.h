// Server table rules: every change a client writes to a project table passes its table's rule
// before it is written. Rows are stamped with the session's project, changed captions and names
// are cleaned of control characters, the fixed rows of a new project keep their place and their
// captions, topics get defaults and creation and modification times, and library-item extensions
// are stored in lower case without a leading point.
#pragma once

#include "server/Fxn.Svr.Rules.Typed.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn::svr {

inline constexpr int kBuiltInVariableKind = 4;

// The localized texts of the rules (English).
QString NewTopicCaption();         // "New topic"
QString ProjectKeywordsCaption();  // "Project keywords"

// The caption of a built-in variable's library item id (exact comparison), else "".
QString GetBuiltInVariableCaption(const QString& anId);

// Registers the 20 rules classes under their rules ids ("ServerRules.Topics", ...), and the
// typed classes under their interface ids. Called once at library start.
void RegisterServerRules();

// The rules id of a table's processor.
QString ServerRulesIdOf(const QString& aTableName);

}  // namespace fxn::svr
