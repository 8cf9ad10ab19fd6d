#!/usr/bin/env bash
# The test runs beyond the main suite, run by `./run test` after it (ROOT set, the PostgreSQL
# test server's KOLVISAR_PG_* exported):
#   asan   the whole suite again in build-asan, built with AddressSanitizer, LeakSanitizer and
#          UndefinedBehaviorSanitizer (-DKOLVISAR_SANITIZE=ON); any report fails, from test
#          programs and from every process they start (reports are collected in files).
#   fuzz   the libFuzzer targets of tests/fuzz, built with clang in build-fuzz, each for
#          KOLVISAR_FUZZ_SECONDS (default 20) from the seeds in tests/fuzz/corpus.
# The bank test and the other multi-process tests are part of the main suite (tests/reliability).
#
# By hand, with a test server's KOLVISAR_PG_* in the environment (KOLVISAR_EXTRA_BUILD_PREFIX
# moves the build folders, default $ROOT/build: build-asan, build-fuzz):
#   tests/extra.sh              both
#   tests/extra.sh asan         the sanitizer run only
#   KOLVISAR_FUZZ_SECONDS=3600 tests/extra.sh fuzz     an hour per target
# A crash or failed property leaves its input in build-fuzz/artifacts/; rerun it with
#   build-fuzz/tests/fuzz/fuzz_<target> build-fuzz/artifacts/<file>
set -euo pipefail

ROOT=${ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
JOBS=$(nproc 2>/dev/null || echo 2)
FUZZ_SECONDS=${KOLVISAR_FUZZ_SECONDS:-20}
# Build folders are $PREFIX-asan and $PREFIX-fuzz.
PREFIX=${KOLVISAR_EXTRA_BUILD_PREFIX:-$ROOT/build}
FUZZ_TARGETS=(list_field gbk_cut gbk_text room_filter)

log() { printf '[extra] %s\n' "$*" >&2; }

configure() {
    local dir=$1
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    else
        cmake "$dir" "$@" >/dev/null
    fi
}

# The figures the reliability tests print ([bank ...], [kill ...], [step faults ...], [proxy ...]) in the
# ctest log of a build folder.
print_figures() {
    local logfile="$1/Testing/Temporary/LastTest.log"
    [ -f "$logfile" ] || return 0
    grep -h -E '^\[(bank|kill|step faults|proxy) ' "$logfile" | sed "s|^|[extra] $(basename "$1"): |" >&2 || true
}

run_asan() {
    local dir="$PREFIX-asan"
    if [ -z "${KOLVISAR_PG_PORT:-}" ]; then
        log "no PostgreSQL test server (KOLVISAR_PG_*): run this through ./run test"
        return 1
    fi
    log "sanitizer build in $dir"
    # -O1 keeps the instrumented suite fast enough; the main build already checks -Werror.
    configure "$dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
        -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DKOLVISAR_SANITIZE=ON -DKOLVISAR_TESTS=ON
    cmake --build "$dir" -j "$JOBS"

    # Libraries stay loaded until the process ends (see tests/sanitizer/keep_loaded.c), so that
    # every frame of a leak can be named and suppressed by its library.
    cc -shared -fPIC -O2 -o "$dir/libkeep_loaded.so" "$ROOT/tests/sanitizer/keep_loaded.c"

    local reports="$dir/sanitizer-reports"
    rm -rf "$reports"
    mkdir -p "$reports"
    # Every report goes to a file of its own (log_path), so that one from a child process whose
    # exit status a test does not look at still fails the run. halt_on_error: the first report
    # ends the process. verify_asan_link_order=0: the preloaded library comes before the
    # sanitizer runtime.
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:verify_asan_link_order=0:log_path=$reports/asan"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
    export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizer/lsan.supp:print_suppressions=0"
    local status=0
    (cd "$dir" && LD_PRELOAD="$dir/libkeep_loaded.so" ctest --output-on-failure -j "$JOBS" --timeout 900) ||
        status=1
    if compgen -G "$reports/*" >/dev/null; then
        log "sanitizer reports:"
        for f in "$reports"/*; do
            printf '==== %s\n' "$f" >&2
            cat "$f" >&2
        done
        status=1
    fi
    # The failures again at the very end of the run (see the end of this file), where a log cut
    # to its head and tail still shows them.
    if [ $status -ne 0 ]; then
        {
            printf '[extra] the sanitizer run failed; failed tests:\n'
            sed 's/^/[extra]   /' "$dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || true
            for f in "$reports"/*; do
                [ -f "$f" ] || continue
                printf '[extra] the first lines of %s:\n' "$(basename "$f")"
                grep -v '^ *$' "$f" | head -n 14 | sed 's/^/[extra]   /' || true
            done
        } >"$SUMMARY"
    fi
    unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
    print_figures "$dir"
    [ $status -eq 0 ] && log "sanitizer run: no reports" || log "sanitizer run FAILED"
    return $status
}

run_fuzz() {
    local dir="$PREFIX-fuzz"
    log "fuzz build in $dir (clang)"
    # Coverage instrumentation for every library the targets link; the targets add the fuzzer.
    CC=clang CXX=clang++ configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVISAR_FUZZ=ON \
        -DKOLVISAR_SANITIZE=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
        -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link"
    cmake --build "$dir" -j "$JOBS" --target "${FUZZ_TARGETS[@]/#/fuzz_}"

    local status=0 total=0
    mkdir -p "$dir/artifacts"
    for t in "${FUZZ_TARGETS[@]}"; do
        # New inputs go to a scratch corpus; the seeds in the source tree stay as they are.
        local work="$dir/corpus/$t"
        mkdir -p "$work"
        local out="$dir/fuzz_$t.log"
        if ASAN_OPTIONS="halt_on_error=1:detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
            "$dir/tests/fuzz/fuzz_$t" -max_total_time="$FUZZ_SECONDS" -max_len=4096 -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t-" \
            "$work" "$ROOT/tests/fuzz/corpus/$t" >"$out" 2>&1; then
            local runs
            runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$out" | tail -n 1)
            total=$((total + ${runs:-0}))
            log "fuzz_$t: ${runs:-?} executions in ${FUZZ_SECONDS} s, no failure"
        else
            log "fuzz_$t FAILED:"
            grep -E 'property failed|ERROR|SUMMARY|runtime error|Test unit written|^  ' "$out" | head -n 40 >&2 || true
            status=1
        fi
    done
    log "fuzzing: $total executions in all"
    return $status
}

what=${1:-all}
status=0
SUMMARY=$(mktemp)
trap 'rm -f "$SUMMARY"' EXIT
# The main suite has run just before (./run test): its figures first.
print_figures "$ROOT/build"
case "$what" in
all) run_asan || status=1; run_fuzz || status=1 ;;
asan) run_asan || status=1 ;;
fuzz) run_fuzz || status=1 ;;
*) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
cat "$SUMMARY" >&2
exit $status
