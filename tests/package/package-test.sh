#!/usr/bin/env bash
# package-test.sh SOURCE WORKBUILD CLOSER SQLITE_DRIVER
# The Debian packages as ./run package makes them (packaging/build-packages.sh, built in
# WORKBUILD): lintian finds no error and no warning that is not overridden with its reason;
# their control data (dpkg -I, the library's shlibs and ldconfig trigger) hold the dependencies
# and nothing the package does not need; and the packages unpacked (dpkg-deb -x) into a
# temporary root, never into the machine's own folders, give a tree on which README's host
# example builds (pkg-config and find_package pointed at that root) and runs, and whose tools
# run (tree.sh's checks, as for cmake --install).
set -euo pipefail
SOURCE=$1 WORKBUILD=$2 CLOSER=$3 SQLITE_DRIVER=$4

fail() {
    printf 'package test: %s\n' "$*" >&2
    exit 1
}
. "$SOURCE/tests/install/tree.sh"
for tool in lintian dpkg-deb dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (./run test installs it)"
done

WORK=$(mktemp -d /tmp/kolvisar-package.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
"$SOURCE/packaging/build-packages.sh" "$SOURCE" "$WORKBUILD" >"$WORK/build.log" 2>&1 ||
    { tail -n 40 "$WORK/build.log"; fail "the packages could not be made"; }
ARCH=$(dpkg --print-architecture)
MULTIARCH=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
VERSION=$(sed -n 's/^project(Kolvisar VERSION \([0-9.]*\).*/\1/p' "$SOURCE/CMakeLists.txt")-1
declare -A DEB
for package in libkolvisar1 libkolvisar-dev kolvisar-tools; do
    DEB[$package]=$WORKBUILD/packages/${package}_${VERSION}_$ARCH.deb
    [ -f "${DEB[$package]}" ] || fail "no package ${DEB[$package]}"
done

# lintian: no error, and no warning that the packages do not override with their reason.
lintian --fail-on error,warning "${DEB[@]}" >"$WORK/lintian" 2>&1 ||
    { cat "$WORK/lintian"; fail "lintian found errors or warnings"; }

# field PACKAGE FIELD: the field of the package's control data, as dpkg -I shows it.
field() { dpkg-deb -f "${DEB[$1]}" "$2"; }
# has PACKAGE FIELD TEXT / lacks PACKAGE FIELD TEXT
has() { field "$1" "$2" | grep -qF -- "$3" || fail "$1's $2 lacks $3: $(field "$1" "$2")"; }
lacks() { ! field "$1" "$2" | grep -qF -- "$3" || fail "$1's $2 holds $3: $(field "$1" "$2")"; }
for package in "${!DEB[@]}"; do
    dpkg -I "${DEB[$package]}" >"$WORK/info" || fail "dpkg -I $package failed"
    [ "$(field "$package" Version)" = "$VERSION" ] || fail "$package's version is $(field "$package" Version)"
done
# The library: what its binary needs (dpkg-shlibdeps), not Qt Test, which only the host's
# script runner uses; the ODBC drivers recommended.
for dep in libqt6widgets6 libqt6core6 libodbc2 libodbcinst2 libstdc++6 libc6; do has libkolvisar1 Depends "$dep ("; done
lacks libkolvisar1 Depends libqt6test6
[ "$(field libkolvisar1 Recommends)" = "odbc-postgresql | libsqliteodbc" ] ||
    fail "libkolvisar1 recommends $(field libkolvisar1 Recommends)"
[ "$(field libkolvisar-dev Depends)" = "libkolvisar1 (= $VERSION)" ] ||
    fail "libkolvisar-dev depends on $(field libkolvisar-dev Depends)"
# The tools load the library (dlopen: no binary of theirs needs it) and run the scripts.
for dep in "libkolvisar1 (= $VERSION)" "libqt6test6 (" "libqt6widgets6 (" "libodbc2 ("; do has kolvisar-tools Depends "$dep"; done
# The library's shlibs and ldconfig trigger.
dpkg-deb -e "${DEB[libkolvisar1]}" "$WORK/control"
[ "$(cat "$WORK/control/shlibs")" = "libkolvisar 1 libkolvisar1 (>= $VERSION)" ] ||
    fail "libkolvisar1's shlibs: $(cat "$WORK/control/shlibs")"
grep -qx 'activate-noawait ldconfig' "$WORK/control/triggers" || fail "libkolvisar1 has no ldconfig trigger"
# Every package its copyright file and changelog; every binary stripped.
ROOT=$WORK/root
for package in "${!DEB[@]}"; do
    dpkg-deb -x "${DEB[$package]}" "$ROOT"
    for f in copyright changelog.Debian.gz; do
        [ -f "$ROOT/usr/share/doc/$package/$f" ] || fail "$package has no /usr/share/doc/$package/$f"
    done
done
for f in "$ROOT/usr/lib/$MULTIARCH/libkolvisar.so.1.0" "$ROOT/usr/bin/kolvisar-host" \
    "$ROOT/usr/bin/kolvisar-demo-hotel"; do
    file "$f" | grep -q ', stripped' || fail "$f is not stripped: $(file "$f")"
done

# The unpacked root as an integrator's tree: pkg-config through its sysroot, find_package
# through the prefix /usr inside it.
export PKG_CONFIG_SYSROOT_DIR=$ROOT PKG_CONFIG_LIBDIR=$ROOT/usr/lib/$MULTIARCH/pkgconfig
unset PKG_CONFIG_PATH
[ "$(pkg-config --variable=libdir kolvisar)" = "$ROOT/usr/lib/$MULTIARCH" ] ||
    fail "kolvisar.pc gives libdir $(pkg-config --variable=libdir kolvisar)"
build_examples "$SOURCE" "$WORK/example" "$ROOT/usr"
run_examples "$WORK/example" "$ROOT/usr/share/kolvisar/create-hotel" "$ROOT/usr/bin/kolvisar-demo-hotel" \
    "$CLOSER" "$SQLITE_DRIVER"
check_tools "$ROOT/usr/bin" "$ROOT/usr/share/kolvisar" "$WORK" "$SQLITE_DRIVER"
check_man_pages "$ROOT/usr/share/man" "$ROOT/usr/bin"
echo "package test: $(ls "$WORKBUILD"/packages/*.deb | xargs -n 1 basename | tr '\n' ' ')pass lintian, and their tree builds and runs the host example"
