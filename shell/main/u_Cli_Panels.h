// The main window's dock panels by role. A panel's unit registers a factory for its role when the
// shell loads; the main window asks for each role it docks and shows an empty panel for a role
// nobody registered. Roles: "toc" (the table of contents) and "keywords" (the keyword index).
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace fxn::shell {

using PanelFactory = std::function<QWidget*(QWidget* parent)>;

// Registers (or replaces) the factory of one role.
void RegisterShellPanel(const QString& role, PanelFactory factory);

// A new panel for the role, owned by parent; nullptr when no factory is registered.
QWidget* CreateShellPanel(const QString& role, QWidget* parent);

}  // namespace fxn::shell
