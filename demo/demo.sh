#!/usr/bin/env bash
# The demo: the demo hotel, its data source, and the module's dialogs on it. ./run demo builds
# the programs and calls this script with ROOT (the source tree) and BUILD (the build tree).
#
#   demo.sh [--reset] [--walk]
#     --reset  make the demo hotel anew (it is kept between runs otherwise)
#     --walk   run the scripted walk even when there is a display
#
# What it writes, and nothing else:
#   ${XDG_DATA_HOME:-~/.local/share}/kolvisar/demo-hotel.db    the demo hotel (SQLite)
#   ${XDG_DATA_HOME:-~/.local/share}/kolvisar/demo-walk/       the walk: its own copy of the
#                                                              hotel, screenshots, output
#   ${XDG_CONFIG_HOME:-~/.config}/kolvisar/demo-odbc.ini       the data source vantordb
#   ${XDG_CONFIG_HOME:-~/.config}/kolvisar/demo.conf           the module's settings: dsn vantordb
# The host runs with ODBCINI and KOLVISAR_SETTINGS naming these two files, and without the
# KOLVISAR_DSN/CONNECT/UID/PWD of the caller's environment, so that the demo never reaches a
# real hotel; ~/.odbc.ini and /etc/odbc.ini are not touched.
#
# With a display ($DISPLAY or $WAYLAND_DISPLAY) the dialogs open on the demo hotel; without one
# (or with --walk) the scripts walk.txt, group-walk.txt and history-walk.txt (on the combine
# history, which reverses one of the walk's combines) drive them on Qt's offscreen platform
# over a fresh copy of the hotel, so that the walk gives the same result every time and leaves
# the demo hotel as it is. Either way the balances that changed are printed before and after.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=${ROOT:-$(dirname "$HERE")}
BUILD=${BUILD:-$ROOT/build-release}

HOST=$BUILD/host/kolvisar-host
LIBRARY=$BUILD/library/libkolvisar.so
GENERATOR=$BUILD/demo/kolvisar-demo-hotel

DATA_DIR=${XDG_DATA_HOME:-$HOME/.local/share}/kolvisar
CONFIG_DIR=${XDG_CONFIG_HOME:-$HOME/.config}/kolvisar
HOTEL=$DATA_DIR/demo-hotel.db
WALK_DIR=$DATA_DIR/demo-walk
ODBC_INI=$CONFIG_DIR/demo-odbc.ini
SETTINGS=$CONFIG_DIR/demo.conf

# The target: the tour group's account, folio A, as the front office hands it over.
FOLIO=A
CLERK=收银

say() { printf '[demo] %s\n' "$*"; }
fail() {
    printf '[demo] %s\n' "$*" >&2
    exit 1
}

usage() {
    printf '%s\n' "usage: ./run demo [--reset] [--walk] (or demo/demo.sh after a build)" \
        "  --reset  make the demo hotel anew" \
        "  --walk   run the scripted walk even when there is a display"
}

# --help prints the usage; --check ARGS only checks the options (./run does, before building).
check_only=0
case "${1:-}" in
--help | -h) usage; exit 0 ;;
--check) check_only=1; shift ;;
esac
reset=0
walk=0
for arg in "$@"; do
    case "$arg" in
    --reset) reset=1 ;;
    --walk) walk=1 ;;
    *)
        printf 'run demo: unknown option %s\n' "$arg" >&2
        usage >&2
        exit 2
        ;;
    esac
done
[ "$check_only" = 1 ] && exit 0

for program in "$HOST" "$LIBRARY" "$GENERATOR"; do
    [ -e "$program" ] || fail "$program is missing: build first (./run demo builds it)"
done
command -v sqlite3 >/dev/null || fail "sqlite3 is not installed (./run demo installs it)"
case "$DATA_DIR" in *';'*) fail "the data folder $DATA_DIR holds ';', which an ODBC data source cannot name" ;; esac

umask 077
mkdir -p "$DATA_DIR" "$CONFIG_DIR"
# Temporary files and folders, removed on every way out.
TEMPS=()
trap 'rm -rf "${TEMPS[@]}"' EXIT
# temp VAR [-d]: a new temporary file (or folder) in VAR.
temp() {
    local t
    t=$(mktemp ${2:+"$2"})
    TEMPS+=("$t")
    printf -v "$1" '%s' "$t"
}

# make_hotel FILE: the demo hotel in FILE, made in a temporary file and moved into place, so
# that a failure leaves no half-made hotel.
make_hotel() {
    local file=$1 new="$1.new"
    rm -f "$new"
    "$ROOT/schema/create-hotel" --sqlite "$new" >/dev/null
    if ! "$GENERATOR" --sqlite "$new" >"$new.log"; then
        rm -f "$new" "$new.log"
        fail "the demo hotel could not be made"
    fi
    mv -f "$new" "$file"
    if [ "$file" = "$HOTEL" ]; then sed 's/^/[demo] /' "$new.log"; fi
    rm -f "$new.log"
}

# write_odbc_ini FILE HOTEL: the data source vantordb for the SQLite database HOTEL.
write_odbc_ini() {
    cat >"$1" <<EOF
; The data source of the Kolvisar demo hotel, written by ./run demo on every run.
; Use it with: ODBCINI=$1
[vantordb]
Description = Kolvisar demo hotel (SQLite)
Driver      = $("$GENERATOR" --sqlite-driver)
Database    = $2
; milliseconds to wait for the other connection's lock
Timeout     = 10000
; a missing file is an error, not a new empty database
NoCreat     = 1
EOF
}

# sql DB STATEMENT: one value, texts converted from GBK.
sql() { sqlite3 -batch -noheader "$1" "$2" | iconv -f GBK -t UTF-8; }

# run_host ODBCINI [kolvisar-host options...]: the host on the demo's data source and settings.
run_host() {
    local ini=$1
    shift
    # Qt reports its offscreen platform's missing window manager features on stderr; nothing
    # a user can act on.
    env -u KOLVISAR_DSN -u KOLVISAR_CONNECT -u KOLVISAR_UID -u KOLVISAR_PWD \
        ODBCINI="$ini" KOLVISAR_SETTINGS="$SETTINGS" \
        "$HOST" --library "$LIBRARY" --acct "$group" --type 1 --folio "$FOLIO" \
        --clerk "$CLERK" --date "$business_date" "$@" \
        2> >(grep -v -x -e 'This plugin does not support propagateSizeHints()' >&2)
}

# balances HOTEL BEFORE-COPY: what changed between the copy and the hotel, and the checks;
# fails when a balance disagrees with the postings.
balances() {
    local dir
    temp dir -d
    cp "$2" "$dir/before.db"
    (cd "$dir" && sqlite3 -batch -noheader "$1" <"$HERE/balances.sql") | iconv -f GBK -t UTF-8 |
        tee "$dir/out.txt"
    ! grep -q '^BALANCES DISAGREE' "$dir/out.txt"
}

if [ $reset -eq 1 ] || [ ! -f "$HOTEL" ]; then
    [ -f "$HOTEL" ] && say "making the demo hotel anew"
    make_hotel "$HOTEL"
fi
write_odbc_ini "$ODBC_INI" "$HOTEL"
printf '# The module settings of ./run demo: the data source of %s.\ndsn = vantordb\n' \
    "$ODBC_INI" >"$SETTINGS"

# The tour group: the group with the most stays; the business date: the last day posted.
group=$(sql "$HOTEL" "SELECT GrpAcct FROM Reservation WHERE GrpAcct > 0 GROUP BY GrpAcct
                      ORDER BY COUNT(*) DESC, GrpAcct LIMIT 1")
[ -n "$group" ] || fail "$HOTEL holds no tour group: ./run demo --reset makes the hotel anew"
group_name=$(sql "$HOTEL" "SELECT Name FROM GrpProfile WHERE Acct = $group")
business_date=$(sql "$HOTEL" "SELECT MAX(substr([Date], 1, 10)) FROM TRANS")

# Qt wants a private runtime folder and complains without one.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    temp XDG_RUNTIME_DIR -d
    export XDG_RUNTIME_DIR
fi

say "demo hotel: $HOTEL"
say "data source vantordb: $ODBC_INI (used through ODBCINI; ~/.odbc.ini is not touched)"
say "target: tour group $group $group_name, folio $FOLIO, clerk $CLERK, business date $business_date"

if [ $walk -eq 0 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    say "opening the dialogs: pick rooms (1001 to 1006 are the tour's) or press 所有团员"
    temp before
    cp "$HOTEL" "$before"
    status=0
    run_host "$ODBC_INI" || status=$?
    echo
    balances "$HOTEL" "$before" || status=1
    exit $status
fi

if [ $walk -eq 0 ]; then
    say "no display (DISPLAY and WAYLAND_DISPLAY are unset): a scripted walk through the dialogs on Qt's offscreen platform instead"
fi
rm -rf "$WALK_DIR"
mkdir -p "$WALK_DIR"
make_hotel "$WALK_DIR/demo-hotel.db"
cp "$WALK_DIR/demo-hotel.db" "$WALK_DIR/before.db"
write_odbc_ini "$WALK_DIR/odbc.ini" "$WALK_DIR/demo-hotel.db"
cp "$HERE/walk.txt" "$HERE/group-walk.txt" "$HERE/history-walk.txt" "$WALK_DIR/"
say "walk over a fresh copy of the demo hotel in $WALK_DIR (scripts walk.txt, group-walk.txt, history-walk.txt)"

status=0
for script in walk.txt group-walk.txt history-walk.txt; do
    # The history walk runs on the combine history export (KolvisarHistory).
    history=()
    [ "$script" = history-walk.txt ] && history=(--history)
    say "kolvisar-host ${history[*]:+${history[*]} }--script $script:"
    (cd "$WALK_DIR" && QT_QPA_PLATFORM=offscreen run_host "$WALK_DIR/odbc.ini" "${history[@]}" --script "$script") |
        tee -a "$WALK_DIR/walk.log" | sed 's/^/    /' || status=$?
    [ $status -eq 0 ] || break
done

echo
agree=0
balances "$WALK_DIR/demo-hotel.db" "$WALK_DIR/before.db" || agree=1
echo
if [ $status -ne 0 ]; then
    fail "the walk failed (status $status); its output is in $WALK_DIR/walk.log"
fi
[ $agree -eq 0 ] || fail "after the walk, balances disagree with the postings (above)"
say "screenshots of every step, in $WALK_DIR:"
for shot in "$WALK_DIR"/*.png; do say "  $(basename "$shot")"; done
