/*
 * Builds the message texts for bad list indexes and failed assertions; the first function returns
 * its exception, the second throws it.
 */
#include "contracts/framework/Exceptions.h"

namespace holo {

EListError EListError::IndexOutOfBounds(long long index) {
  return EListError("List index out of bounds (" + std::to_string(index) + ")");
}

void HoloAssertFailed(const char* message, const char* file, int line) {
  std::string text = message;
  text += " (";
  text += file;
  text += ", line ";
  text += std::to_string(line);
  text += ")";
  throw EAssertionFailed(text);
}

}  // namespace holo
