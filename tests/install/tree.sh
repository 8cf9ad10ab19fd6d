# The checks of an installed tree as an integrator meets it, sourced by install-test.sh (a
# cmake --install prefix) and by the package test (the Debian packages unpacked into a
# temporary root). Each function fails the test (fail, defined by the caller) on a fault.

# readme_block SOURCE INTRO: the code block of README.md after the line beginning with INTRO.
readme_block() {
    awk -v intro="$2" '
        found == 0 && index($0, intro) == 1 { found = 1; next }
        found == 1 && /^```/ { found = 2; next }
        found == 2 && /^```/ { exit }
        found == 2 { print }' "$1/README.md"
}

# build_examples SOURCE DIR PREFIX: README's host example and its CMakeLists.txt, exactly as
# written there, built in DIR with pkg-config (as the environment points it) and with
# find_package(Kolvisar) (CMAKE_PREFIX_PATH=PREFIX): DIR/myhost-pc and DIR/build/myhost.
build_examples() {
    local source=$1 dir=$2 prefix=$3
    mkdir -p "$dir"
    readme_block "$source" 'A complete host, `myhost.cpp`:' >"$dir/myhost.cpp"
    readme_block "$source" 'or with CMake, from this `CMakeLists.txt`' >"$dir/CMakeLists.txt"
    [ -s "$dir/myhost.cpp" ] && [ -s "$dir/CMakeLists.txt" ] ||
        fail "README.md lacks the host example or its CMakeLists.txt"
    # The header is C as well as C++.
    printf '#include <kolvisar/kolvisar.h>\nKOLVISAR_EXPORT_FN f = KolvisarExport;\n' |
        cc -std=c11 -Wall -Wextra -Werror -pedantic -fsyntax-only $(pkg-config --cflags kolvisar) -x c - ||
        fail "kolvisar.h does not compile as C"
    # The paths pkg-config gives are plain ones (a run path with ../ is not).
    local flags
    flags="$(pkg-config --cflags --libs kolvisar) $(pkg-config --variable=libdir kolvisar)"
    case "$flags" in */../* | */./*) fail "pkg-config gives paths that are not normalised: $flags" ;; esac
    (cd "$dir" &&
        g++ -std=c++20 -Wall -Werror -o myhost-pc myhost.cpp $(pkg-config --cflags --libs kolvisar) \
            -Wl,-rpath,"$(pkg-config --variable=libdir kolvisar)") || fail "the pkg-config build failed"
    cmake -S "$dir" -B "$dir/build" -DCMAKE_PREFIX_PATH="$prefix" >"$dir/cmake.log" 2>&1 &&
        cmake --build "$dir/build" >>"$dir/cmake.log" 2>&1 ||
        { cat "$dir/cmake.log"; fail "the find_package build failed"; }
}

# run_examples DIR CREATE_HOTEL DEMO_HOTEL CLOSER SQLITE_DRIVER: both examples of DIR run on a
# demo hotel made with the tree's create-hotel and demo hotel tool, through a data source as
# README writes one (offscreen; CLOSER cancels the dialogs).
run_examples() {
    local dir=$1 create=$2 demo=$3 closer=$4 driver=$5
    "$create" --sqlite "$dir/hotel.db" >/dev/null || fail "$create --sqlite failed"
    "$demo" --sqlite "$dir/hotel.db" >/dev/null || fail "$demo --sqlite failed"
    printf '[vantordb]\nDriver = %s\nDatabase = %s\nNoCreat = 1\n' "$driver" "$dir/hotel.db" >"$dir/odbc.ini"
    printf 'dsn = vantordb\n' >"$dir/kolvisar.conf"
    local host out
    for host in "$dir/myhost-pc" "$dir/build/myhost"; do
        readelf -d "$host" | grep -q 'NEEDED.*\[libkolvisar.so.1\]' || fail "$host does not need libkolvisar.so.1"
        out=$(env -u KOLVISAR_DSN -u KOLVISAR_CONNECT -u KOLVISAR_UID -u KOLVISAR_PWD -u KOLVISAR_TRACE \
            -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen ODBCINI="$dir/odbc.ini" \
            KOLVISAR_SETTINGS="$dir/kolvisar.conf" LD_PRELOAD="$closer" "$host" 2>"$dir/err") ||
            { cat "$dir/err"; fail "$host failed"; }
        [ "$out" = "Kolvisar.dll 1.0 10/26/2001" ] || fail "$host printed: $out"
        grep -qx 'closed: 选择合帐的房间' "$dir/err" || { cat "$dir/err"; fail "$host did not open the room selection dialog"; }
    done
}

# check_tools BIN SHARE DIR SQLITE_DRIVER: the tree's kolvisar-host runs, finds the tree's own library, and
# the module's hints name the tree's create-hotel (SHARE/create-hotel), as does the demo hotel
# tool's.
check_tools() {
    local bin=$1 share=$2 dir=$3 driver=$4 out
    out=$(env -u KOLVISAR_TRACE "$bin/kolvisar-host" --version) || fail "kolvisar-host --version failed"
    [ "$out" = "version: 1.0 10/26/2001 Kolvisar.dll" ] || fail "kolvisar-host --version printed: $out"
    # The library found is the tree's: it names the create-hotel beside it.
    env -u KOLVISAR_DSN -u KOLVISAR_UID -u KOLVISAR_PWD -u KOLVISAR_TRACE -u KOLVISAR_SETTINGS \
        QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$dir/none" \
        KOLVISAR_CONNECT="Driver=$driver;Database=$dir/missing.db" \
        "$bin/kolvisar-host" --acct 1 >/dev/null 2>"$dir/hint" && fail "kolvisar-host connected to nothing"
    grep -qF "create the hotel there with $share/create-hotel --sqlite $dir/missing.db" "$dir/hint" ||
        { cat "$dir/hint"; fail "the module's hint does not name the installed create-hotel"; }
    "$bin/kolvisar-demo-hotel" --sqlite "$dir/missing.db" 2>"$dir/hint" && fail "kolvisar-demo-hotel wrote nothing"
    grep -qF "$share/create-hotel --sqlite $dir/missing.db" "$dir/hint" ||
        { cat "$dir/hint"; fail "kolvisar-demo-hotel does not name the installed create-hotel"; }
}

# check_man_pages MANDIR BIN: the manual pages, rendered for 80 columns, fit them and give man
# no warning; kolvisar-host's names every option that its --help lists, and
# kolvisar-demo-hotel's every option of its usage.
check_man_pages() {
    local mandir=$1 bin=$2 page text option options
    command -v man >/dev/null || fail "man is not installed (./run test installs man-db)"
    for page in kolvisar-host kolvisar-demo-hotel; do
        [ -f "$mandir/man1/$page.1.gz" ] || fail "$mandir/man1/$page.1.gz is not installed"
        text=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$mandir/man1/$page.1.gz" 2>"$mandir/../man-warnings") ||
            fail "man cannot show $page(1)"
        [ ! -s "$mandir/../man-warnings" ] || fail "man warns about $page(1): $(head -n 3 "$mandir/../man-warnings")"
        [ -z "$(awk 'length > 80' <<<"$text")" ] ||
            fail "$page(1) is wider than 80 columns: $(awk 'length > 80' <<<"$text" | head -n 2)"
        case $page in
        kolvisar-host) options=$("$bin/$page" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p') ;;
        *) options=$("$bin/$page" 2>&1 | grep -oE -- '--[a-z-]+' | sort -u || true) ;;
        esac
        [ -n "$options" ] || fail "$page lists no options"
        for option in $options; do
            grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$text" || fail "$page(1) does not describe $option"
        done
    done
}
