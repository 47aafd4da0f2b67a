#pragma once
// The input dialog on QInputDialog: installs a provider for holo::InputQuery
// that asks through a modal QInputDialog (object name "holoInputQuery") over
// the active window.
#include "contracts/framework/InputDialog.h"

namespace holo {

// Installs the Qt provider; returns the provider it replaces.
TInputQueryProvider InstallQtInputQuery();
// The provider itself, for callers that install it themselves.
bool QtInputQuery(const String& Caption, const String& Prompt, String& Value);

}  // namespace holo
