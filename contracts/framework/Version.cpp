/*
 * Fills TLibraryVersion from the version macros in its field order.
 */
#include "contracts/framework/Version.h"

namespace holo {

TLibraryVersion LibraryVersion() {
  return {HOLO_VERSION_MAJOR, HOLO_VERSION_MINOR, HOLO_VERSION_PATCH, HOLO_VERSION_BUILD};
}

}  // namespace holo
