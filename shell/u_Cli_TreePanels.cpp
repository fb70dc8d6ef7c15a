// Registration of the tree panels.
#include "shell/u_Cli_TreePanels.h"

#include <memory>

#include "shell/fr_Cli_Keywords.h"
#include "shell/fr_Cli_Toc.h"
#include "shell/m_Cli_TreeCommands.h"
#include "data/client/Fxn.Data.LibraryItemsEx.h"
#include "shell/u_Cli_ImageLists.h"
#include "shell/u_Cli_Panels.h"
#include "shell/w_Cli_Main.h"

namespace fxn {

namespace {
// Registers the contents and keywords panels and gives them a host that knows the current topic.
// The host is looked up when a panel is created, not at registration, so
// JoinTreePanelsToMainWindow has to run before that for a panel to follow the main window.
IFxnCliTocHost* gHost = nullptr;

// The main window as the panels' host: its current topic, which a focused node changes.
class TMainWindowTocHost : public IFxnCliTocHost {
public:
    // Keeps only a reference, so the window has to outlive this host.
    explicit TMainWindowTocHost(TwinMain& aMain) : FMain(aMain) {}
    QString GetCurrentIdTopic() const override { return FMain.CurrentIdTopic(); }
    bool GetTocChangeLocked() const override { return false; }
    void TocFocusedNodeChanged(const QString& /*aPreviousId*/, const QString& aCurrentId) override {
        FMain.SetCurrentIdTopic(aCurrentId);
    }

private:
    TwinMain& FMain;
};
}  // namespace

IFxnCliTocHost& FxnTocHost() {
    if (gHost) return *gHost;
    static auto* standIn = new TFxnCliTocState();  // lives as long as the program
    return *standIn;
}

void SetFxnTocHost(IFxnCliTocHost* aHost) {
    gHost = aHost;
}

void JoinTreePanelsToMainWindow(TwinMain& aMain) {
    // Static because gHost is a plain pointer that is used long after this function returns.
    static std::unique_ptr<TMainWindowTocHost> host;
    host = std::make_unique<TMainWindowTocHost>(aMain);
    SetFxnTocHost(host.get());
    // Stores a function rather than the list, so joining the window does not itself build the
    // image lists.
    FxnLargeImageListSource() = [] {
        return &shell::FxnImageList(shell::TFxnImageListKind::Large);
    };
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
