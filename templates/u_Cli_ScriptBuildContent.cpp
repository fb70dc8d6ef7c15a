/*
 * Serves topic contents and the style sheet to scripts from the source registered at the moment. A
 * scope puts its own record into one shared pointer and restores the previous one when it ends;
 * the reading functions follow that pointer and otherwise give a fallback.
 */
#include "templates/u_Cli_ScriptBuildContent.h"

#include "core/Fxn.Cli.Services.Localization.h"

namespace fxn {

namespace {

const TFxnScriptBuildContent* gRegistered = nullptr;

QString notAvailable() {
    return FxnTr(
        "This HTML content is not available yet: it is only available when generating "
        "an HTML related documentation.");
}

}  // namespace

TFxnScriptBuildContentScope::TFxnScriptBuildContentScope() : FOuter(gRegistered) {
    gRegistered = &FContent;
}

// Scopes must end in reverse order of their start, or the pointer would go back to the wrong
// record.
TFxnScriptBuildContentScope::~TFxnScriptBuildContentScope() {
    gRegistered = FOuter;
}

QString FxnScriptTopicContentAsHtml(const QString& aTopicId) {
    // An inner scope with no HtmlPiece gives the fallback; the outer scope is not asked.
    if (gRegistered && gRegistered->HtmlPiece)
        return gRegistered->HtmlPiece(aTopicId + QStringLiteral("-C"));
    return QStringLiteral("<!-- %1 -->").arg(notAvailable());
}

QString FxnScriptTopicContentAsMarkdown(const QString& aTopicId) {
    if (gRegistered && gRegistered->Markdown) return gRegistered->Markdown(aTopicId);
    return {};
}

QString FxnScriptProjectCssContent() {
    if (gRegistered && gRegistered->HtmlPiece)
        return gRegistered->HtmlPiece(QStringLiteral("_Style"));
    return QStringLiteral(
        "/* This HTML content is not available yet: it is only available when generating an HTML "
        "related documentation. */");
}

}  // namespace fxn
