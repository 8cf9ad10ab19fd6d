#!/usr/bin/env bash
# packaging/build-packages.sh SOURCE BUILD: the Debian packages of SOURCE, built in BUILD
# (Release, installed under /usr, with Debian's hardening flags) and made by CPack into
# BUILD/packages; prints their paths. ./run package and the package test call it.
set -euo pipefail
SOURCE=$1 BUILD=$2

# Debian's build flags (stack protector, fortify, relro, bindnow), as a Debian package builds.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CFLAGS CXXFLAGS LDFLAGS

if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$SOURCE" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOLVISAR_TESTS=OFF \
        -DKOLVISAR_DEB=ON -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc 2>/dev/null || echo 2)"
rm -rf "$BUILD/packages"
(cd "$BUILD" && cpack -G DEB >"$BUILD/cpack.log" 2>&1) || { cat "$BUILD/cpack.log" >&2; exit 1; }
ls "$BUILD"/packages/*.deb
