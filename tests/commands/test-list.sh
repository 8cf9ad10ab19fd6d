#!/usr/bin/env bash
# test-list.sh BUILD SOURCE: the tests as ctest lists them. A parameterized test's name carries
# its case by name: gtest prints a value it cannot print as its bytes ("4-byte object
# <00-00 00-00>"), which says nothing and, for a struct holding pointers, changes from build
# to build. Every skip gives its reason, which ./run prints after the run.
set -uo pipefail
BUILD=$1 SOURCE=$2
failures=0
fail() {
    printf 'FAIL: %s\n' "$*" >&2
    failures=$((failures + 1))
}

list=$(ctest --test-dir "$BUILD" -N 2>/dev/null) || fail "ctest -N failed"
[ "$(grep -c '^ *Test *#' <<<"$list")" -gt 0 ] || fail "ctest lists no tests"
bytes=$(grep -E '[0-9]+-byte object <' <<<"$list")
[ -z "$bytes" ] || fail "tests named by the bytes of their case (give the case a PrintTo):
$bytes"

# GTEST_SKIP() without "<< reason" on its line.
silent=$(grep -rn --include='*.cpp' --include='*.h' 'GTEST_SKIP()' "$SOURCE/tests" | grep -v '<<')
[ -z "$silent" ] || fail "skips without a reason:
$silent"

[ "$failures" = 0 ] || exit 1
echo "test list: every case named, every skip with its reason"
