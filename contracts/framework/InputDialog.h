#pragma once
// The modal input dialog. InputQuery routes to a replaceable provider: the Qt
// host installs one on QInputDialog, tests install a scripted one, and with
// none installed the answer is "cancelled".
#include <functional>

#include "contracts/framework/SysUtils.h"

namespace holo {

// Shows the dialog with Value as the initial text; on confirmation stores the
// entered text in Value and returns true.
using TInputQueryProvider = std::function<bool(const String& Caption, const String& Prompt, String& Value)>;

bool InputQuery(const String& Caption, const String& Prompt, String& Value);

// Installs a provider and returns the one it replaces (empty for none).
TInputQueryProvider SetInputQueryProvider(TInputQueryProvider Provider);

}  // namespace holo
