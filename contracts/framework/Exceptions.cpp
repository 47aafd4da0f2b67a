#include "contracts/framework/Exceptions.h"

namespace holo {

EListError EListError::IndexOutOfBounds(long long index) {
  return EListError("List index out of bounds (" + std::to_string(index) + ")");
}

void HoloAssertFailed(const char* message, const std::source_location& where) {
  std::string text = message;
  text += " (";
  text += where.file_name();
  text += ", line ";
  text += std::to_string(where.line());
  text += ")";
  throw EAssertionFailed(text);
}

}  // namespace holo
