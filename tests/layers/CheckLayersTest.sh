#!/usr/bin/env bash
# Runs scripts/check-layers on tiny fake trees: the checked-in fixture with
# its one deliberate bad include, then a table of single includes, each in a
# fresh tree, with the exit status the check must give.
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
check="$repo/scripts/check-layers"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# 1. the fixture: exactly the bad include is reported, with file and line
out=$("$check" --root "$repo/tests/layers/fixture" 2>&1); rc=$?
[ "$rc" -eq 1 ] || fail "fixture: exit $rc, expected 1"
grep -q '^contracts/holotrees/Tree.h:5: contracts/holotrees includes "dbtree/DBTree.h" of dbtree' <<<"$out" \
  || fail "fixture: the bad include is not named: $out"
[ "$(grep -c ':[0-9]*: ' <<<"$out")" -eq 1 ] || fail "fixture: the good includes were reported too: $out"

# 2. one include per case: <file> <included header> <expected exit status>
cases=(
  "contracts/holotrees/A.h contracts/framework/X.h 0"
  "contracts/holotrees/A.h dbtree/X.h 1"
  "contracts/framework/A.h contracts/holotrees/X.h 1"
  "contracts/data/A.cpp contracts/dom/X.h 1"
  "contracts/dom/A.cpp contracts/framework/X.h 0"
  "dbtree/A.h contracts/data/X.h 0"
  "dbtree/A.h contracts/dom/X.h 1"
  "xmltree/A.cpp contracts/dom/X.h 0"
  "xmltree/A.cpp contracts/data/X.h 1"
  "views/A.h listdata/X.h 1"
  "listdata/A.h contracts/holotrees/X.h 0"
  "hosts/qt/A.h dbtree/X.h 1"
  "hosts/qt/A.h contracts/holotrees/X.h 0"
  "packages/A.cpp xmltree/X.h 0"
  "packages/A.cpp hosts/qt/X.h 1"
  "apps/explorer/A.cpp dbtree/X.h 0"
  "apps/explorer/A.cpp hosts/qt/X.h 0"
  "contracts/framework/A.h tests/support/X.h 1"
  "views/sub/A.cpp Neighbour.h 0"
)
for c in "${cases[@]}"; do
  read -r file header want <<<"$c"
  tree=$(mktemp -d)
  mkdir -p "$tree/$(dirname "$file")"
  printf '#include <vector>\n#include "%s"\n' "$header" >"$tree/$file"
  out=$("$check" --root "$tree" 2>&1); rc=$?
  [ "$rc" -eq "$want" ] || fail "$file including $header: exit $rc, expected $want ($out)"
  if [ "$want" -eq 1 ]; then grep -q "^$file:2: " <<<"$out" || fail "$file: the line is not named ($out)"; fi
  rm -rf "$tree"
done

# 3. the real tree keeps the order
"$check" >/dev/null || fail "the repository breaks the layer order: $("$check" 2>&1)"

# 4. bad usage is refused
"$check" --bogus >/dev/null 2>&1; [ $? -eq 2 ] || fail "an unknown option is not refused"

[ "$failures" -eq 0 ] && echo "check-layers: all cases pass"
[ "$failures" -eq 0 ]
