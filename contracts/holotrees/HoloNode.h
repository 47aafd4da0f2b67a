#pragma once
// THoloNode: the skeleton record of one tree node. Each node is a single
// allocation from the tree's pool: this 64-byte header, then the internal data
// areas reserved with AllocateInternalDataArea, then NodeDataSize user bytes.
// All data bytes start zero-filled. A PHoloNode is the identity of a node for
// its whole life.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "contracts/framework/Set.h"

namespace holo {

// Node state bits (a 32-bit set). Members 0, 5, 6, 7 and 9 have fixed numbers.
enum THoloNodeState {
  nsInitialized = 0,           // DoInitNode has run
  nsChecking = 1,              // a check change is in progress on the node
  nsCutOrCopy = 2,             // reserved for clipboard marking
  nsDeleting = 3,              // the node is being freed
  nsDisabled = 4,              // painted greyed; takes no input
  nsExpanded = 5,              // children shown
  nsHasChildren = 6,           // has, or will have on initialisation, children
  nsVisible = 7,               // takes part in display (a hidden node hides its branch)
  nsSelected = 8,              // part of the selection
  nsDataToFree = 9,            // carries data that DoFreeNode must release
  nsChildrenInitialized = 10,  // the children count has been asked (DoInitChildren)
  nsHeightMeasured = 11,       // NodeHeight was set explicitly
  nsChildIndexPending = 12     // the children's Index values are renumbered when one is next read
};
using THoloNodeStates = TSet<THoloNodeState, 32>;

// Initial states that DoInitNode may hand back. Members 1 and 2 have fixed numbers.
enum THTInitialState {
  istDisabled = 0,
  istExpanded = 1,
  istHasChildren = 2,
  istMultiline = 3,
  istSelected = 4,
  istHidden = 5,  // the node starts invisible
  istReInit = 6   // set by the tree when a node is initialised again
};
using THTInitialStates = TSet<THTInitialState, 8>;

enum TCheckState : std::uint8_t {
  csUnchecked = 0,
  csUncheckedPressed = 1,
  csChecked = 2,
  csCheckedPressed = 3,
  csMixed = 4,
  csMixedPressed = 5
};

enum TCheckType : std::uint8_t { ctNone = 0, ctTriStateCheckBox = 1, ctCheckBox = 2, ctRadioButton = 3, ctButton = 4 };

struct THoloNode;
using PHoloNode = THoloNode*;

// THoloNode::Index: the node's position among its siblings, read as a
// number. A batch deletion does not renumber the siblings that stay (a
// million of them would be a walk over all their memory for a change at the
// front): it marks their parent nsChildIndexPending, and the first read of
// any of their Index values renumbers the list once. Every read is exact.
// The value lives in the node, so it cannot be copied out as an object
// (auto i = node->Index does not compile); read it as a number.
class THoloNodeIndex {
 public:
  THoloNodeIndex() = default;
  THoloNodeIndex(const THoloNodeIndex&) = delete;
  THoloNodeIndex& operator=(const THoloNodeIndex&) = delete;
  THoloNodeIndex& operator=(std::uint32_t Value) {
    FValue = Value;
    return *this;
  }
  inline operator std::uint32_t() const;

 private:
  std::uint32_t FValue;
};

// The fields are public so that subclasses can read and, where the contract
// says so, write them directly (check type, the data-to-free bit). Change the
// structure only through the tree's operations.
struct THoloNode {
  THoloNodeIndex Index;        // position among the siblings, from 0 (see THoloNodeIndex)
  std::uint32_t ChildCount;    // number of children that exist
  std::uint16_t NodeHeight;    // this row's height in pixels
  TCheckState CheckState;      // one byte
  TCheckType CheckType;        // one byte
  THoloNodeStates States;      // 32-bit set
  std::uint32_t TotalHeight;   // this row plus the rows of its visible, expanded branch
  std::uint32_t PositionSlot;  // internal: position index entry + 1, 0 when not indexed
  PHoloNode Parent;            // the hidden root node for top-level nodes
  PHoloNode PrevSibling;
  PHoloNode NextSibling;
  PHoloNode FirstChild;
  PHoloNode LastChild;
};
static_assert(sizeof(THoloNode) == 64, "the node header is 64 bytes on a 64-bit build");
static_assert(std::is_standard_layout_v<THoloNode> && offsetof(THoloNode, Index) == 0,
              "Index is the node's first member: its address is the node's");

// Renumbers the children of Parent from 0 and clears nsChildIndexPending.
inline void RenumberChildIndices(PHoloNode Parent) {
  std::uint32_t i = 0;
  for (PHoloNode c = Parent->FirstChild; c != nullptr; c = c->NextSibling) c->Index = i++;
  Parent->States.Exclude(nsChildIndexPending);
}

THoloNodeIndex::operator std::uint32_t() const {
  // the nodes are never const objects: a pending renumbering may write them
  auto* node = reinterpret_cast<THoloNode*>(const_cast<THoloNodeIndex*>(this));
  if (node->Parent != nullptr && node->Parent->States.Contains(nsChildIndexPending)) RenumberChildIndices(node->Parent);
  return FValue;
}

// The header size; the first internal data area starts here.
constexpr unsigned HoloNodeHeaderSize = sizeof(THoloNode);

}  // namespace holo
