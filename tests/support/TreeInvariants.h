#pragma once
// The base tree's structural invariants, for tests to check after every
// operation: parent and sibling links, indices, child counts, the node and
// selection counts, cached subtree heights and row positions.
#include <string>
#include <vector>

#include "contracts/holotrees/BaseHoloTree.h"

namespace holo::testing {

// Every broken invariant as a readable line; empty when the tree is sound.
// Row positions are checked for the first MaxRowsChecked visible rows.
std::vector<std::string> TreeInvariantViolations(const TBaseHoloTree& Tree, std::size_t MaxRowsChecked = 2000);

// Adds a GoogleTest failure (with the violations) when the tree is not sound.
void ExpectTreeInvariants(const TBaseHoloTree& Tree, const char* Context = "");

}  // namespace holo::testing

// Checks the invariants with the current source line in the failure.
#define EXPECT_TREE_OK(tree) ::holo::testing::ExpectTreeInvariants((tree), (std::string(__FILE__) + ":" + std::to_string(__LINE__)).c_str())
