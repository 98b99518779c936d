#!/usr/bin/env bash
# The layering check fails when a violation is planted: on a scratch copy of
# the tree's sources it must pass as it is, and fail, naming the file, after
# each of these is seeded alone:
#   - an include running up the layers (a routine including the browse form)
#   - an include of a folder beside it (the custody core including the host)
#   - a circle between two units of one folder (the filter builder and the
#     browse form including each other)
#   - a circle through three units of one folder
# Usage: seeded_violations.sh [ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
check="$root/tests/layering/check_layers.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fresh_copy() {
    rm -rf "$scratch/tree"
    mkdir -p "$scratch/tree"
    (cd "$root" && git ls-files '*.h' '*.cpp' | grep -vE '^(tests|bench)/' | tar -cf - -T -) | tar -xf - -C "$scratch/tree"
    git -C "$scratch/tree" init -q
    git -C "$scratch/tree" add -A
}

failures=0
expect() { # expect pass|fail NAME PATTERN
    local want=$1 name=$2 pattern=$3 out rc=0
    out=$(bash "$check" "$scratch/tree" 2>&1) || rc=$?
    if [ "$want" = pass ] && [ $rc -ne 0 ]; then
        echo "FAIL $name: the check refused the tree as it is:"; echo "$out"; failures=$((failures + 1))
    elif [ "$want" = fail ] && { [ $rc -eq 0 ] || ! grep -qF -- "$pattern" <<<"$out"; }; then
        echo "FAIL $name: the check did not refuse it (exit $rc):"; echo "$out"; failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

plant() { # plant FILE LINE: adds an include line at the top of FILE
    sed -i "1i $2" "$scratch/tree/$1"
    git -C "$scratch/tree" add -A
}

fresh_copy
expect pass "the tree as it is" ""

plant routines/U_Rotinas.cpp '#include "framework/C_EntryGrid2.h"'
expect fail "a routine including the browse form" "routines/U_Rotinas.cpp includes framework/C_EntryGrid2.h"

fresh_copy
plant custody/RetornoCustodia.cpp '#include "host/host_session.h"'
expect fail "the custody core including the host" "custody/RetornoCustodia.cpp includes host/host_session.h"

fresh_copy
plant framework/C_FiltroGlobal.cpp '#include "framework/C_EntryGrid2.h"'
plant framework/C_EntryGrid2.cpp '#include "framework/C_FiltroGlobal.h"'
expect fail "the filter builder and the browse form including each other" "framework/C_EntryGrid2"

fresh_copy
plant custody/LineFile.cpp '#include "custody/RetornoCustodia.h"'
plant custody/CodePage.cpp '#include "custody/LineFile.h"'
plant custody/RetornoCustodia.cpp '#include "custody/CodePage.h"'
expect fail "a circle through three units of custody" "circle between units of one folder"

[ $failures -eq 0 ] && echo "seeded violations: each one refused"
exit $(( failures > 0 ))
