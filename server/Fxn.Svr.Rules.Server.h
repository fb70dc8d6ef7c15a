// Server table rules: every change a client writes to a project table passes its table's rule
// before it is written. Rows are stamped with the session's project, changed captions and names
// are cleaned of control characters, the fixed rows of a new project keep their place and their
// captions, topics get defaults and creation and modification times, and library-item extensions
// are stored in lower case without a leading point.
#pragma once

#include "server/Fxn.Svr.Rules.Typed.h"

namespace fxn::svr {

inline constexpr char kRootTopicId[] = "923BBCA384CB4BD1B935C8C7AA8AB7CC";
inline constexpr char kRootKeywordId[] = "C674637898DE49E3BB4167F6BFCE2FEB";
inline constexpr char kDefaultStatusId[] = "921423C5A2124942A3A5AD9457115AB4";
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
