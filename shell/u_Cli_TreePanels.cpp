// Registration of the tree panels.
#include "shell/u_Cli_TreePanels.h"

#include <memory>

#include "shell/fr_Cli_Keywords.h"
#include "shell/fr_Cli_Toc.h"
#include "shell/m_Cli_TreeCommands.h"
#include "shell/u_Cli_Panels.h"

namespace fxn {

namespace {
IFxnCliTocHost* gHost = nullptr;
}  // namespace

IFxnCliTocHost& FxnTocHost() {
    if (gHost) return *gHost;
    static auto* standIn = new TFxnCliTocState();  // lives as long as the program
    return *standIn;
}

void SetFxnTocHost(IFxnCliTocHost* aHost) {
    gHost = aHost;
}

void RegisterTreePanels() {
    shell::RegisterShellPanel(QStringLiteral("toc"), [](QWidget* parent) -> QWidget* {
        return new TfrCliToc(parent, FxnTreeCommands(), FxnTocHost());
    });
    shell::RegisterShellPanel(QStringLiteral("keywords"), [](QWidget* parent) -> QWidget* {
        return new TfrCliKeywords(parent, FxnTreeCommands(), FxnTocHost());
    });
}

}  // namespace fxn
