#!/usr/bin/env bash
# install-test.sh BUILD SOURCE CLOSER DEMO_HOTEL SQLITE_DRIVER
# Installs BUILD into a temporary prefix, checks what is there, builds the README's host
# example against it with pkg-config and with find_package(Kolvisar), and runs both on a demo
# hotel made with the installed create-hotel (offscreen; CLOSER cancels the dialogs).
set -euo pipefail
BUILD=$1 SOURCE=$2 CLOSER=$3 DEMO_HOTEL=$4 SQLITE_DRIVER=$5

fail() {
    printf 'install test: %s\n' "$*" >&2
    exit 1
}

WORK=$(mktemp -d /tmp/kolvisar-install.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
PREFIX=$WORK/prefix
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" || { cat "$WORK/install.log"; fail "cmake --install failed"; }

for f in lib/libkolvisar.so.1 lib/libkolvisar.so include/kolvisar/kolvisar.h \
    lib/pkgconfig/kolvisar.pc lib/cmake/Kolvisar/KolvisarConfig.cmake bin/kolvisar-host \
    share/man/man1/kolvisar-host.1 share/kolvisar/sqlite.sql share/kolvisar/postgresql.sql \
    share/kolvisar/create-hotel; do
    [ -e "$PREFIX/$f" ] || fail "$f is not installed"
done
readelf -d "$PREFIX/lib/libkolvisar.so.1" | grep -q 'Library soname: \[libkolvisar.so.1\]' ||
    fail "the SONAME is not libkolvisar.so.1"
[ "$(readlink -f "$PREFIX/lib/libkolvisar.so")" = "$(readlink -f "$PREFIX/lib/libkolvisar.so.1")" ] ||
    fail "libkolvisar.so does not lead to libkolvisar.so.1"
[ -x "$PREFIX/share/kolvisar/create-hotel" ] || fail "create-hotel is not executable"
# The manual page is the --help text.
grep -q -- '--script FILE' "$PREFIX/share/man/man1/kolvisar-host.1" || fail "the manual page lacks the options"

# The header is C as well as C++.
printf '#include <kolvisar/kolvisar.h>\nKOLVISAR_EXPORT_FN f = KolvisarExport;\n' |
    cc -std=c11 -Wall -Wextra -Werror -pedantic -fsyntax-only -I"$PREFIX/include" -x c - ||
    fail "kolvisar.h does not compile as C"

# The README's example and CMakeLists.txt, exactly as written there: the code block after the
# line that introduces it.
block() {
    awk -v intro="$1" '
        found == 0 && index($0, intro) == 1 { found = 1; next }
        found == 1 && /^```/ { found = 2; next }
        found == 2 && /^```/ { exit }
        found == 2 { print }' "$SOURCE/README.md"
}
mkdir -p "$WORK/example"
block 'A complete host, `myhost.cpp`:' >"$WORK/example/myhost.cpp"
block 'or with CMake, from this `CMakeLists.txt`' >"$WORK/example/CMakeLists.txt"
[ -s "$WORK/example/myhost.cpp" ] && [ -s "$WORK/example/CMakeLists.txt" ] ||
    fail "README.md lacks the host example or its CMakeLists.txt"

export PKG_CONFIG_PATH=$PREFIX/lib/pkgconfig
(cd "$WORK/example" &&
    g++ -std=c++20 -Wall -Werror -o myhost-pc myhost.cpp $(pkg-config --cflags --libs kolvisar) \
        -Wl,-rpath,"$(pkg-config --variable=libdir kolvisar)") || fail "the pkg-config build failed"
cmake -S "$WORK/example" -B "$WORK/example/build" -DCMAKE_PREFIX_PATH="$PREFIX" >"$WORK/cmake.log" 2>&1 &&
    cmake --build "$WORK/example/build" >>"$WORK/cmake.log" 2>&1 ||
    { cat "$WORK/cmake.log"; fail "the find_package build failed"; }

# A demo hotel through the installed create-hotel, and a data source as README writes one.
"$PREFIX/share/kolvisar/create-hotel" --sqlite "$WORK/hotel.db" >/dev/null
"$DEMO_HOTEL" --sqlite "$WORK/hotel.db" >/dev/null
printf '[vantordb]\nDriver = %s\nDatabase = %s\nNoCreat = 1\n' "$SQLITE_DRIVER" "$WORK/hotel.db" >"$WORK/odbc.ini"
printf 'dsn = vantordb\n' >"$WORK/kolvisar.conf"

for host in "$WORK/example/myhost-pc" "$WORK/example/build/myhost"; do
    readelf -d "$host" | grep -q 'NEEDED.*\[libkolvisar.so.1\]' || fail "$host does not need libkolvisar.so.1"
    out=$(env -u KOLVISAR_DSN -u KOLVISAR_CONNECT -u KOLVISAR_UID -u KOLVISAR_PWD -u KOLVISAR_TRACE \
        -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen ODBCINI="$WORK/odbc.ini" \
        KOLVISAR_SETTINGS="$WORK/kolvisar.conf" LD_PRELOAD="$CLOSER" "$host" 2>"$WORK/err") ||
        { cat "$WORK/err"; fail "$host failed"; }
    [ "$out" = "Kolvisar.dll 1.0 10/26/2001" ] || fail "$host printed: $out"
    grep -qx 'closed: 选择合帐的房间' "$WORK/err" || { cat "$WORK/err"; fail "$host did not open the room selection dialog"; }
done
echo "install test: installed, built twice and ran in $PREFIX"
