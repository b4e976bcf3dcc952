#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each for SECONDS
# (default 60), one after another, starting from the seed corpus in
# fuzz/corpus/. Prints each target's executions and time; stops with an error
# at the first finding, which libFuzzer leaves in build-fuzz/findings/.
#   scripts/fuzz.sh [SECONDS]
#   TARVIX_FUZZ_ONLY="cp932 settings_read" scripts/fuzz.sh 600   some targets
#   TARVIX_FUZZ_JOBS=8 scripts/fuzz.sh 600     8 processes a target (-fork)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
B=${TARVIX_FUZZ_BUILD:-build-fuzz}  # the build directory
source scripts/packages.sh
source scripts/lock.sh
tarvix_install_packages "${TARVIX_PACKAGES[@]}" "${TARVIX_FUZZ_PACKAGES[@]}"

build() {
  local generator=()
  [ -f "$B/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S fuzz -B "$B" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ -DTARVIX_WERROR=ON \
    >/dev/null
  cmake --build "$B"
}
tarvix_locked "$B" build

targets=()
for t in catalogue_read catalogue_append catalogue_change settings_read settings_write cp932 uri_list; do
  if [ -x "$B/fuzz_$t" ]; then targets+=("$t"); fi
done
[ -n "${TARVIX_FUZZ_ONLY:-}" ] && read -r -a targets <<<"$TARVIX_FUZZ_ONLY"
mkdir -p "$B/findings"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
printf '%-18s %12s %8s %10s\n' target executions seconds 'exec/s'
for t in "${targets[@]}"; do
  # The working corpus grows in the build directory; the tree keeps the seeds.
  corpus=$B/corpus/$t
  mkdir -p "$corpus"
  log=$B/$t.log
  start=$(date +%s.%N)
  fork=()
  [ -n "${TARVIX_FUZZ_JOBS:-}" ] && fork=(-fork="$TARVIX_FUZZ_JOBS" -ignore_crashes=0)
  if ! "$B/fuzz_$t" "${fork[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=8192 -print_final_stats=1 -artifact_prefix=$B/findings/"$t"- \
      "$corpus" "fuzz/corpus/$t" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz_$t: finding; the input is in $B/findings/" >&2
    exit 1
  fi
  end=$(date +%s.%N)
  # The last status line counts every execution, also across -fork's processes.
  runs=$(grep -Eo '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
  awk -v t="$t" -v r="$runs" -v s="$start" -v e="$end" \
    'BEGIN { d = e - s; printf "%-18s %12d %8.1f %10.0f\n", t, r, d, r / d }'
done
