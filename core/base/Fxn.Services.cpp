// The common base of every service of both deliverables.
#include "core/base/Fxn.Services.h"

namespace fxn {

// Strips the matching prefix, so "TFxnSvrServiceLog" gives "Log" and "TFxnService" alone gives
// "Global"; none of the prefixes begins another, so their order doesn't affect the result.
QString TFxnService::ServiceNameOf(const QString& className) {
    static const char* const kPrefixes[] = {"TFxnService", "TFxnCliService", "TFxnSvrService"};
    for (const char* prefix : kPrefixes) {
        const QString p = QString::fromLatin1(prefix);
        if (className.startsWith(p, Qt::CaseInsensitive)) {
            const QString rest = className.mid(p.size());
            return rest.isEmpty() ? QStringLiteral("Global") : rest;
        }
    }
    return QStringLiteral("Global");
}

}  // namespace fxn
