#!/usr/bin/env bash
# commands-test.sh SOURCE: ./run and schema/create-hotel behave as their usage says. The build
# and package tools are replaced by stand-ins that only note a call, so that a command which
# must stop before building is seen if it does not.
set -uo pipefail
SOURCE=$1
WORK=$(mktemp -d /tmp/kolvisar-commands.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/bin"
for tool in cmake ninja apt-get dpkg-query sudo psql; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\nexit 1\n' "$tool" "$WORK" >"$WORK/bin/$tool"
    chmod +x "$WORK/bin/$tool"
done
failures=0
fail() {
    printf 'FAIL: %s\n' "$*" >&2
    failures=$((failures + 1))
}

# expect STATUS STDOUT-PATTERN STDERR-PATTERN COMMAND...: the exit status, a line of stdout
# and of stderr matching (grep -E; "" wants the stream empty), and no build tool called.
expect() {
    local status=$1 out=$2 err=$3
    shift 3
    rm -f "$WORK/calls"
    PATH="$WORK/bin:$PATH" "$@" >"$WORK/out" 2>"$WORK/err"
    local got=$?
    [ "$got" = "$status" ] || fail "$*: exit status $got, not $status"
    if [ -z "$out" ]; then [ ! -s "$WORK/out" ] || fail "$*: printed on stdout: $(head -n 3 "$WORK/out")"
    else grep -qE -- "$out" "$WORK/out" || fail "$*: stdout lacks /$out/: $(head -n 3 "$WORK/out")"; fi
    if [ -z "$err" ]; then [ ! -s "$WORK/err" ] || fail "$*: printed on stderr: $(head -n 3 "$WORK/err")"
    else grep -qE -- "$err" "$WORK/err" || fail "$*: stderr lacks /$err/: $(head -n 3 "$WORK/err")"; fi
    [ ! -e "$WORK/calls" ] || fail "$*: ran $(head -n 1 "$WORK/calls")"
}

RUN=$SOURCE/run
expect 0 '^Kolvisar.s one command' '' "$RUN" help
# The usage is the comment at the top of run, and only that.
! grep -qvE '^(Kolvisar|  \./run |               )' "$WORK/out" ||
    fail "./run help prints more than its usage: $(grep -vE '^(Kolvisar|  \./run |               )' "$WORK/out" | head -n 1)"
expect 0 '^  \./run test' '' "$RUN" --help
expect 0 '^  \./run bench' '' "$RUN" -h
expect 0 '^  \./run demo' '' "$RUN" test --help
expect 2 '' '^run: which command\?' "$RUN"
expect 2 '' '^run: unknown command or option: tset' "$RUN" tset
expect 2 '' '^run: unknown command or option: --verbose' "$RUN" --verbose
expect 2 '' '^run: test takes no options: --fast' "$RUN" test --fast
expect 2 '' '^run: build takes no options: x' "$RUN" build x
expect 0 '^  \./run package' '' "$RUN" package --help
expect 2 '' '^run: package takes no options: --sign' "$RUN" package --sign
expect 0 '^  --runs N' '' "$RUN" bench --help
# The help lists every case of README's benchmark table (rows 1, 1s, 1b, ... 6: cases 1 to 6).
cases=$(sed -n 's/^| \([0-9][0-9]*\)[a-z]* .*/\1/p' "$SOURCE/README.md" | sort -u)
[ -n "$cases" ] || fail "README.md has no benchmark table"
for c in $cases; do
    grep -qE "^ +$c  [a-z]" "$WORK/out" || fail "./run bench --help does not list case $c"
done
expect 0 '^  --backend sqlite\|postgresql' '' "$RUN" bench --cases 1 --help
expect 2 '' '^run bench: unknown option --run' "$RUN" bench --run 3
expect 2 '' '^run bench: --runs needs a value' "$RUN" bench --runs
expect 2 '' '^run bench: --backend wants sqlite or postgresql' "$RUN" bench --backend mysql
expect 0 '^  --reset' '' "$RUN" demo --help
expect 2 '' '^run demo: unknown option --rest' "$RUN" demo --rest

CREATE=$SOURCE/schema/create-hotel
expect 0 '^  create-hotel --sqlite FILE' '' "$CREATE" --help
expect 2 '' '^  create-hotel --sqlite FILE' "$CREATE"
expect 0 "^create-hotel: made the SQLite hotel database $WORK/hotel.db \(the hotel tables, no rows\)$" '' \
    "$CREATE" --sqlite "$WORK/hotel.db"
[ "$(wc -l <"$WORK/out")" = 1 ] || fail "create-hotel printed more than one line"
expect 1 '' "^create-hotel: $WORK/hotel.db exists already" "$CREATE" --sqlite "$WORK/hotel.db"
# The password never comes from the command line, as the usage says: refused before psql runs,
# and not repeated.
grep -q 'never from the command line' <("$CREATE" --help) || fail "create-hotel --help lost its password rule"
for conninfo in "host=127.0.0.1 user=hotel password=hunter2 dbname=postgres" \
    "host=127.0.0.1 password =hunter2" "password=hunter2" \
    "postgresql://hotel:hunter2@127.0.0.1/postgres" "postgres://127.0.0.1/postgres?user=hotel&password=hunter2"; do
    expect 2 '' '^create-hotel: the connection text holds a password; give it in PGPASSWORD or ~/.pgpass' \
        "$CREATE" --postgresql "$conninfo"
    ! grep -q hunter2 "$WORK/err" || fail "create-hotel repeated the password of $conninfo"
done
expect 2 '' '^create-hotel: the connection text holds a password' \
    "$CREATE" --postgresql "host=127.0.0.1 password=hunter2" --workstation-role workstation
expect 1 '' "^create-hotel: role name 'Work-Station': use lower-case letters, digits and _" \
    "$CREATE" --postgresql "host=127.0.0.1" --workstation-role Work-Station

[ "$failures" = 0 ] || exit 1
echo "commands test: all commands behave as their usage says"
