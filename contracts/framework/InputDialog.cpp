/*
 * Holds one process-wide dialog callback and forwards queries to it; while the callback is empty,
 * a query returns false.
 */
#include "contracts/framework/InputDialog.h"

namespace holo {

namespace {
TInputQueryProvider& Provider() {
  static TInputQueryProvider provider;
  return provider;
}
}  // namespace

bool InputQuery(const String& Caption, const String& Prompt, String& Value) {
  const TInputQueryProvider& p = Provider();
  if (!p) return false;
  // The provider edits a copy, so cancelling leaves Value as it was.
  String answer = Value;
  if (!p(Caption, Prompt, answer)) return false;
  Value = answer;
  return true;
}

TInputQueryProvider SetInputQueryProvider(TInputQueryProvider Provider_) {
  TInputQueryProvider old = std::move(Provider());
  Provider() = std::move(Provider_);
  return old;
}

}  // namespace holo
