#pragma once
// The rows of a tree in display order, from the node links alone: a row is
// a visible node whose ancestors up to the hidden root are all expanded and
// visible. The tree's visible navigation and the position index share these
// walks; they are inline because painting and lookups run them per row.
#include "contracts/holotrees/HoloNode.h"

namespace holo::rows {

// The first row below root (nil when none shows).
inline PHoloNode FirstVisible(PHoloNode Root) {
  for (PHoloNode node = Root->FirstChild; node != nullptr; node = node->NextSibling)
    if (node->States.Contains(nsVisible)) return node;
  return nullptr;
}

// The visible node after node in tree order, entering node's children only
// while node shows them.
inline PHoloNode NextVisible(PHoloNode Root, PHoloNode Node) {
  if (Node == nullptr || Node == Root) return nullptr;
  if (Node->States.Contains(nsExpanded) && Node->States.Contains(nsVisible))
    for (PHoloNode child = Node->FirstChild; child != nullptr; child = child->NextSibling)
      if (child->States.Contains(nsVisible)) return child;
  for (PHoloNode up = Node; up != Root; up = up->Parent) {
    for (PHoloNode sibling = up->NextSibling; sibling != nullptr; sibling = sibling->NextSibling)
      if (sibling->States.Contains(nsVisible)) return sibling;
  }
  return nullptr;
}

// The visible node before node: the last shown row of the nearest visible
// previous sibling's branch, else the parent (nil at the top).
inline PHoloNode PreviousVisible(PHoloNode Root, PHoloNode Node) {
  if (Node == nullptr || Node == Root) return nullptr;
  for (PHoloNode sibling = Node->PrevSibling; sibling != nullptr; sibling = sibling->PrevSibling) {
    if (!sibling->States.Contains(nsVisible)) continue;
    PHoloNode last = sibling;
    for (;;) {
      if (!last->States.Contains(nsExpanded)) return last;
      PHoloNode child = last->LastChild;
      while (child != nullptr && !child->States.Contains(nsVisible)) child = child->PrevSibling;
      if (child == nullptr) return last;
      last = child;
    }
  }
  return Node->Parent == Root ? nullptr : Node->Parent;
}

// Whether node is a row: visible, with every ancestor expanded and visible.
inline bool FullyVisible(PHoloNode Root, PHoloNode Node) {
  if (Node == nullptr || Node == Root || !Node->States.Contains(nsVisible)) return false;
  for (PHoloNode up = Node->Parent; up != nullptr && up != Root; up = up->Parent)
    if (!up->States.Contains(nsExpanded) || !up->States.Contains(nsVisible)) return false;
  return true;
}

}  // namespace holo::rows
