// Shared types of the program's services.
#include "core/Fxn.Cli.Services.h"

#include <QCoreApplication>

#include "core/base/u_Fxn_Utils.h"

namespace fxn {

QString TFxnCliServiceTemplateHtmlTag::ExtensionsAsString() const {
    return ExtensionsAsStringList().join(QLatin1Char(','));
}

// Lower-cases again because Extensions is public and may be filled without ExtensionsFromString.
QStringList TFxnCliServiceTemplateHtmlTag::ExtensionsAsStringList() const {
    QStringList out;
    for (const QString& e : Extensions) out << e.toLower();
    return out;
}

// Replaces the previous list. "mp4, WebM" gives "mp4" and " webm", so HasExtension("webm") then
// answers false because of the blank.
void TFxnCliServiceTemplateHtmlTag::ExtensionsFromString(const QString& anExtensionString) {
    Extensions = DelimitedTextSplit(anExtensionString.toLower(), QLatin1Char(','));
}

bool TFxnCliServiceTemplateHtmlTag::HasExtension(const QString& anExtension) const {
    for (const QString& e : Extensions)
        if (e.compare(anExtension, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// "Movie" goes through translation and varies with the interface language, so the result suits
// display, not comparison or storage.
QString TFxnCliServiceTemplateHtmlTag::KindAsString() const {
    return Kind == TFxnCliServiceTemplateHtmlTagKind::htkMovie
               ? QCoreApplication::translate("TFxnCliServiceTemplateHtmlTag", "Movie")
               : QStringLiteral("Unknown");
}

}  // namespace fxn
