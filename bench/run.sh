#!/usr/bin/env bash
# The benchmarks, as ./run bench calls them (ROOT: the source tree, BUILD: the release build,
# KOLVISAR_PG_*: the throw-away PostgreSQL server). Prints one Markdown table; it is also kept
# in $BUILD/bench/latest.md.
#   bench/run.sh [--runs N] [--cases 1,2,3,4,5,6,7] [--backend sqlite|postgresql] [--readme]
# --readme also writes the table into bench/README.md, between its table markers.
#   bench/run.sh --help      the options, then exit
#   bench/run.sh --check ... exit 0 when the options are valid, else say why and exit 2 (./run
#                            checks them so before it builds or starts anything)
set -euo pipefail

usage() {
    cat <<'USAGE'
usage: ./run bench [OPTIONS]
Builds build-release/ with the benchmarks, starts a throw-away PostgreSQL and prints one
Markdown table (kept in build-release/bench/latest.md).
  --runs N                    runs per case; each figure is their median (default 5)
  --cases LIST                the cases to run, such as 1,3 (default every case):
                                1  a merge of 10,000 ticked postings / 500 accounts, begin to
                                   commit (rows 1, 1s and 1b: against 1,000 postings)
                                2  a merge of 1,000 postings with TRANS and RECEIPT at
                                   1,000,000 rows against 10,000
                                3  opening the merge dialog, 500 accounts / 10,000 postings
                                   (row 3b: against 1,000 postings)
                                4  the merge dialog's grid: a filter change, select all and a
                                   header-click sort on 10,000 rows (rows 4a, 4b, 4c)
                                5  the peak resident memory of case 3
                                6  a typical combine, 40 postings / 8 accounts: OK to the
                                   outcome
                                7  the longest time the UI thread is blocked during a merge
                                   under a held lock, a dropped network, a frozen server
                                   (servers of its own; the network needs root)
  --backend sqlite|postgresql only this backend (default both)
  --readme                    also write the table into bench/README.md
  --profile merge|native|open|grid
                              run one case's work repeatedly for a profiler, no table
  --hotel large|small|rows10k|rows1m
                              the hotel of --profile
  --connect-extra TEXT        attributes added to the connection string, such as "Protocol=7.4-2;"
  --help                      this text
USAGE
}

# check ARGS...: every option known, and those with a value given one.
check() {
    while [ $# -gt 0 ]; do
        case "$1" in
        --readme) shift ;;
        --runs | --cases | --profile | --hotel | --connect-extra)
            [ $# -ge 2 ] || { echo "run bench: $1 needs a value (see ./run bench --help)" >&2; exit 2; }
            shift 2
            ;;
        --backend)
            case "${2:-}" in
            sqlite | postgresql) shift 2 ;;
            *) echo "run bench: --backend wants sqlite or postgresql (see ./run bench --help)" >&2; exit 2 ;;
            esac
            ;;
        *) echo "run bench: unknown option $1 (see ./run bench --help)" >&2; exit 2 ;;
        esac
    done
}

case "${1:-}" in
--help | -h) usage; exit 0 ;;
--check) shift; check "$@"; exit 0 ;;
esac
check "$@"
: "${ROOT:?set by ./run}" "${BUILD:?set by ./run}"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

readme=0
args=()
for a in "$@"; do
    if [ "$a" = --readme ]; then readme=1; else args+=("$a"); fi
done

out="$BUILD/bench/latest.md"
"$BUILD/bench/kolvisar_bench" "${args[@]}" >"$out"
cat "$out"

if [ "$readme" = 1 ]; then
    readme_file="$ROOT/bench/README.md"
    awk -v table="$out" '
        /<!-- bench table -->/ { print; while ((getline line < table) > 0) print line; skip = 1; next }
        /<!-- end of bench table -->/ { skip = 0 }
        !skip { print }' "$readme_file" >"$readme_file.new"
    mv "$readme_file.new" "$readme_file"
    echo "[bench] table written into $readme_file" >&2
fi
