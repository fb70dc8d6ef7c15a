/*
 * Keeps one table of panel factories by role: registering fills it, and creating a panel looks up
 * the role and calls its factory.
 */
#include "u_Cli_Panels.h"

#include <QHash>

namespace fxn::shell {
namespace {

QHash<QString, PanelFactory>& Factories() {
    // Made on first use, so units can register during static initialisation in any order.
    static QHash<QString, PanelFactory> factories;
    return factories;
}

}  // namespace

void RegisterShellPanel(const QString& role, PanelFactory factory) {
    Factories().insert(role, std::move(factory));
}

QWidget* CreateShellPanel(const QString& role, QWidget* parent) {
    const auto it = Factories().constFind(role);
    // An empty function counts as unregistered, since calling it would throw.
    return it == Factories().cend() || !*it ? nullptr : (*it)(parent);
}

}  // namespace fxn::shell
