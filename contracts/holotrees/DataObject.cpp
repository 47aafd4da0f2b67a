#include "contracts/holotrees/DataObject.h"

#include <algorithm>

namespace holo {

THTDataObject::~THTDataObject() = default;

std::vector<String> THTDataObject::Formats() const {
  std::vector<String> Result;
  if (HasNodes()) Result.emplace_back(CF_HOLONODES);
  if (FHasText) Result.emplace_back(CF_UNICODETEXT);
  return Result;
}

void THTDataObject::ForgetNode(PHoloNode Node) {
  FNodes.erase(std::remove(FNodes.begin(), FNodes.end(), Node), FNodes.end());
}

}  // namespace holo
