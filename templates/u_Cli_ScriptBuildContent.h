// The topic contents a running build serves its scripts: the HTML pieces of the HTML family
// ("<topic id>-C" a topic's content, "_Style" the style sheet) and the Markdown of a topic. The
// generator registers them with a TFxnScriptBuildContentScope for its run; the script API's
// FxnTopics.GetTopicContentAsHtml, GetTopicContentAsMarkdown and FxnProjects.GetProjectCssContent
// read them here.
//
// Choices made here:
// - Without a registered source the HTML views answer a comment saying the content is only
//   available while an HTML related documentation is generated; the Markdown view answers empty.
// - Scopes nest like the running build's: an inner scope hides the outer sources for its time.
#pragma once

#include <functional>
#include <QString>

namespace fxn {

struct TFxnScriptBuildContent {
    std::function<QString(const QString& aTopicPart)> HtmlPiece;
    std::function<QString(const QString& aTopicId)> Markdown;
};

class TFxnScriptBuildContentScope {
public:
    TFxnScriptBuildContentScope();
    ~TFxnScriptBuildContentScope();
    TFxnScriptBuildContentScope(const TFxnScriptBuildContentScope&) = delete;
    TFxnScriptBuildContentScope& operator=(const TFxnScriptBuildContentScope&) = delete;

    TFxnScriptBuildContent& Content() { return FContent; }

private:
    TFxnScriptBuildContent FContent;
    const TFxnScriptBuildContent* FOuter;
};

QString FxnScriptTopicContentAsHtml(const QString& aTopicId);
QString FxnScriptTopicContentAsMarkdown(const QString& aTopicId);
QString FxnScriptProjectCssContent();

}  // namespace fxn
