/*
 * Works out the offered formats from current contents, so removing the last node withdraws the
 * node format.
 */
#include "contracts/holotrees/DataObject.h"

#include <algorithm>

namespace holo {

THTDataObject::~THTDataObject() = default;

std::vector<String> THTDataObject::Formats() const {
  std::vector<String> result;
  if (HasNodes()) result.emplace_back(CF_HOLONODES);
  if (FHasText) result.emplace_back(CF_UNICODETEXT);
  return result;
}

void THTDataObject::ForgetNode(PHoloNode node) {
  // Keeps the remaining order; an absent node changes nothing.
  FNodes.erase(std::remove(FNodes.begin(), FNodes.end(), node), FNodes.end());
}

}  // namespace holo
