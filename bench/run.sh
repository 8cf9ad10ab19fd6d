#!/usr/bin/env bash
# The benchmarks, as ./run bench calls them (ROOT: the source tree, BUILD: the release build,
# KOLVISAR_PG_*: the throw-away PostgreSQL server). Prints one Markdown table; it is also kept
# in $BUILD/bench/latest.md.
#   bench/run.sh [--runs N] [--cases 1,2,3,4,5] [--backend sqlite|postgresql] [--readme]
# --readme also writes the table into bench/README.md, between its table markers.
set -euo pipefail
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
