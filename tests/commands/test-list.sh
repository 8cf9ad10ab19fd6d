#!/usr/bin/env bash
# test-list.sh BUILD SOURCE: the tests as ctest found them. A parameterized test's name carries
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

# The tests of every gtest program as ctest found them when this run began (the lists it wrote
# for its PRE_TEST discovery; a "ctest -N" here would write over the running ctest's log).
mapfile -t lists < <(find "$BUILD/tests" -name '*_tests.cmake' -newer "$BUILD/CMakeCache.txt")
[ "${#lists[@]}" -gt 0 ] || fail "no test lists in $BUILD/tests: run this through ctest"
list=$(grep -h -o '^add_test(\[=*\[[^]]*' "${lists[@]}")
[ -n "$list" ] || fail "the test lists name no tests"
bytes=$(grep -E '[0-9]+-byte object <' <<<"$list")
[ -z "$bytes" ] || fail "tests named by the bytes of their case (give the case a PrintTo):
$bytes"

# GTEST_SKIP() without "<< reason" on its line.
silent=$(grep -rn --include='*.cpp' --include='*.h' 'GTEST_SKIP()' "$SOURCE/tests" | grep -v '<<')
[ -z "$silent" ] || fail "skips without a reason:
$silent"

[ "$failures" = 0 ] || exit 1
echo "test list: every case named, every skip with its reason"
