#!/usr/bin/env bash
# ./run.sh test   install what is missing, build, run every test (plain,
#                 the Windows build's under Wine, then
#                 with AddressSanitizer + UndefinedBehaviorSanitizer, and
#                 the interrupt listener's tests with ThreadSanitizer), then
#                 a short run of each fuzz target
# ./run.sh demo   install what is missing, build, generate the demo firmware
#                 into .work/demo and update a simulated unit with reflasher
#                 on a factory network of namespaces of its own: the window
#                 opens when there is a local display; otherwise the program
#                 drives itself and prints every step
# ./run.sh demo interrupted
#                 the same network; the unit's power is cut at its first
#                 reboot, the unit is switched on again from its kept flash
#                 and reflasher, started again with the same journal,
#                 finishes the update it finds unfinished
# ./run.sh demo station
#                 three simulated units, each at 192.168.0.254 behind a
#                 network port of its own, updated at once by
#                 reflasher --batch --interfaces; prints the summary table
# ./run.sh package
#                 install what is missing, build, and make the Debian
#                 package (CPack) into build/package, and the zip for
#                 Windows (lanrpc.dll, import library, .def, header, tool)
#                 into build-win/package
# ./run.sh fuzz [SECONDS]
#                 install what is missing, build the fuzz targets (clang,
#                 libFuzzer) in build-fuzz and run each for SECONDS (default
#                 300) on a scratch copy of its seed corpus in .work/fuzz;
#                 fails on any crash, sanitizer report, leak or hang
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}

PACKAGES=(
  g++ cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  iproute2 procps jq
  qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core
  clang libclang-rt-14-dev
  libcli11-dev dpkg-dev binutils
  python3 python3-pytest python3-setuptools python3-venv python3-pip
  g++-mingw-w64-i686-posix wine wine32:i386 zip
)

log() { printf '\n== %s\n' "$*"; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
  local missing=()
  for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    log "installing: ${missing[*]}"
    # wine32 comes from the i386 architecture, which must be known first.
    if [[ " ${missing[*]} " == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
      as_root dpkg --add-architecture i386
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# build DIR [cmake options...]
build() {
  local dir=$1; shift
  log "building in $dir $*"
  cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$ROOT/$dir" -j "$JOBS"
}

# The Windows build (32-bit, mingw-w64) in build-win: lanrpc.dll, the
# command-line tool and the Windows tests, which run under Wine against the
# plain build's simulated unit. Skipped where the cross compiler or Wine is
# missing.
have_windows_tools() {
  command -v i686-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null
}

build_windows() {
  log "building in build-win (Windows, i686)"
  cmake -S "$ROOT" -B "$ROOT/build-win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
    -DLANRPC_UNITSIM="$ROOT/build/unitsim/unitsim" >/dev/null
  cmake --build "$ROOT/build-win" -j "$JOBS"
}

# The tests that run under ThreadSanitizer: those of the library's own
# thread (the interrupt listener) and of sessions used from several
# threads, built alone to keep the run short.
TSAN_TARGETS=(lanrpc_intr_chan_test lanrpc_intr_listener_test lanrpc_session_threads_test)
TSAN_TESTS='^(IntrChan|IntrListener|SessionThreads)\.'

build_tsan() {
  log "building in build-tsan: ${TSAN_TARGETS[*]}"
  cmake -S "$ROOT" -B "$ROOT/build-tsan" -G Ninja -DLANRPC_TSAN=ON -DLANRPC_BENCH=OFF -DLANRPC_GUI=OFF >/dev/null
  cmake --build "$ROOT/build-tsan" -j "$JOBS" --target "${TSAN_TARGETS[@]}"
}

# The fuzz targets (tests/fuzz), built with clang alone.
FUZZ_TARGETS=(rpc_reply_fuzzer operations_fuzzer discovery_fuzzer intr_records_fuzzer page_list_fuzzer)

build_fuzz() {
  log "building in build-fuzz: ${FUZZ_TARGETS[*]}"
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$ROOT/build-fuzz" -G Ninja -DLANRPC_FUZZ=ON \
    -DLANRPC_GUI=OFF -DLANRPC_TESTS=OFF -DLANRPC_BENCH=OFF >/dev/null
  cmake --build "$ROOT/build-fuzz" -j "$JOBS" --target "${FUZZ_TARGETS[@]}"
}

# run_fuzz SECONDS: each target for SECONDS on its scratch corpus, which
# starts as (and is topped up with) the seeds of tests/fuzz/corpus; what a
# target finds goes to .work/fuzz/artifacts/TARGET/. Prints each target's
# executions; fails if any target stopped on a finding.
run_fuzz() {
  local seconds=$1 scratch="$ROOT/.work/fuzz" failed=()
  for target in "${FUZZ_TARGETS[@]}"; do
    local corpus="$scratch/corpus/$target" artifacts="$scratch/artifacts/$target" output="$scratch/$target.log"
    mkdir -p "$corpus" "$artifacts"
    cp "$ROOT/tests/fuzz/corpus/$target/"* "$corpus/"
    log "fuzzing $target for ${seconds}s"
    local status=0
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$ROOT/build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
      -timeout=10 -max_len=4096 -artifact_prefix="$artifacts/" "$corpus" >"$output" 2>&1 || status=$?
    local executions
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$output" | tail -1)
    printf '%s: %s executions\n' "$target" "${executions:-unknown}"
    if [ "$status" -ne 0 ]; then
      tail -n 80 "$output"
      printf '%s stopped on a finding (exit %s): log %s, input in %s\n' "$target" "$status" "$output" "$artifacts"
      failed+=("$target")
    fi
  done
  if [ ${#failed[@]} -gt 0 ]; then
    log "fuzz findings: ${failed[*]}"
    return 1
  fi
}

# Namespaces left behind by a test that was killed.
clean_namespaces() {
  as_root bash "$ROOT/tests/support/netns-cleanup.sh" || true
}

# run_suite DIR [ctest options...]
run_suite() {
  local dir=$1; shift
  log "tests in $dir $*"
  clean_namespaces
  local status=0
  (cd "$ROOT/$dir" && as_root ctest -j "$JOBS" --output-on-failure --timeout 300 "$@") || status=$?
  clean_namespaces
  return $status
}

cmd_test() {
  install_missing
  build build
  run_suite build
  if have_windows_tools; then
    build_windows
    run_suite build-win -L windows
  else
    log "no mingw-w64 or Wine: the Windows build and its tests are skipped"
  fi
  build build-asan -DLANRPC_SANITIZE=ON -DLANRPC_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_suite build-asan
  build_tsan
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_suite build-tsan -R "$TSAN_TESTS"
  build_fuzz
  run_fuzz 10
  log "all test runs passed"
}

cmd_demo() {
  case "${1:-}" in
    '' | interrupted | station) ;;
    *) echo "usage: $0 demo [interrupted|station]" >&2; exit 2 ;;
  esac
  install_missing
  build build
  if [ "${1:-}" = station ]; then
    log "demo: a station updating three units at once, one per network port"
    as_root env DISPLAY= bash "$ROOT/demo/station_demo.sh" "$ROOT/build" "$ROOT/.work/demo-station" 3
    return
  fi
  if [ "${1:-}" = interrupted ]; then
    log "demo: an interrupted update, finished"
    as_root env DISPLAY= bash "$ROOT/demo/interrupted_update.sh" "$ROOT/build" "$ROOT/.work/demo-interrupted"
    return
  fi
  log "demo"
  # A person's display (and its key) reach the window through sudo.
  as_root env DISPLAY="${DISPLAY:-}" XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}" \
    bash "$ROOT/demo/update_demo.sh" "$ROOT/build" "$ROOT/.work/demo"
}

cmd_package() {
  install_missing
  build build
  log "Debian package"
  (cd "$ROOT/build" && cpack --config CPackConfig.cmake)
  ls -l "$ROOT/build/package/"*.deb
  if have_windows_tools; then
    build_windows
    log "Windows zip"
    cmake --build "$ROOT/build-win" --target windows_zip
    ls -l "$ROOT/build-win/package/"*.zip
  fi
}

cmd_fuzz() {
  local seconds=${1:-300}
  case "$seconds" in
    '' | *[!0-9]*) echo "usage: $0 fuzz [SECONDS]" >&2; exit 2 ;;
  esac
  install_missing
  build_fuzz
  run_fuzz "$seconds"
  log "no fuzz target found anything in ${seconds}s each"
}

case "${1:-}" in
  test) cmd_test ;;
  demo) cmd_demo "${2:-}" ;;
  package) cmd_package ;;
  fuzz) cmd_fuzz "${2:-}" ;;
  *) echo "usage: $0 test|demo [interrupted|station]|package|fuzz [SECONDS]" >&2; exit 2 ;;
esac
