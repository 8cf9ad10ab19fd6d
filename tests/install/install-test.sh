#!/usr/bin/env bash
# install-test.sh BUILD SOURCE CLOSER SQLITE_DRIVER
# Installs BUILD into a temporary prefix, checks what is there, builds the README's host
# example against it with pkg-config and with find_package(Kolvisar), and runs both on a demo
# hotel made with the installed create-hotel and demo hotel tool (offscreen; CLOSER cancels
# the dialogs). The checks of the tree are tree.sh's, which the package test shares.
set -euo pipefail
BUILD=$1 SOURCE=$2 CLOSER=$3 SQLITE_DRIVER=$4

fail() {
    printf 'install test: %s\n' "$*" >&2
    exit 1
}
. "$(dirname "$0")/tree.sh"

WORK=$(mktemp -d /tmp/kolvisar-install.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
PREFIX=$WORK/prefix
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" || { cat "$WORK/install.log"; fail "cmake --install failed"; }

for f in lib/libkolvisar.so.1 lib/libkolvisar.so include/kolvisar/kolvisar.h \
    lib/pkgconfig/kolvisar.pc lib/cmake/Kolvisar/KolvisarConfig.cmake bin/kolvisar-host \
    bin/kolvisar-demo-hotel share/man/man1/kolvisar-host.1.gz \
    share/man/man1/kolvisar-demo-hotel.1.gz share/kolvisar/sqlite.sql \
    share/kolvisar/postgresql.sql share/kolvisar/create-hotel; do
    [ -e "$PREFIX/$f" ] || fail "$f is not installed"
done
readelf -d "$PREFIX/lib/libkolvisar.so.1" | grep -q 'Library soname: \[libkolvisar.so.1\]' ||
    fail "the SONAME is not libkolvisar.so.1"
[ "$(readlink -f "$PREFIX/lib/libkolvisar.so")" = "$(readlink -f "$PREFIX/lib/libkolvisar.so.1")" ] ||
    fail "libkolvisar.so does not lead to libkolvisar.so.1"
[ -x "$PREFIX/share/kolvisar/create-hotel" ] || fail "create-hotel is not executable"

export PKG_CONFIG_PATH=$PREFIX/lib/pkgconfig
[ "$(pkg-config --variable=libdir kolvisar)" = "$PREFIX/lib" ] ||
    fail "kolvisar.pc gives libdir $(pkg-config --variable=libdir kolvisar), not $PREFIX/lib"
build_examples "$SOURCE" "$WORK/example" "$PREFIX"
run_examples "$WORK/example" "$PREFIX/share/kolvisar/create-hotel" "$PREFIX/bin/kolvisar-demo-hotel" \
    "$CLOSER" "$SQLITE_DRIVER"
check_tools "$PREFIX/bin" "$PREFIX/share/kolvisar" "$WORK" "$SQLITE_DRIVER"
check_man_pages "$PREFIX/share/man" "$PREFIX/bin"
echo "install test: installed, built twice and ran in $PREFIX"
