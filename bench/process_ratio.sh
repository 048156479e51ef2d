#!/usr/bin/env bash
# Times whole processes, in turn, several times each:
#   job    nandjob playing a full image (erase, blank check, program, verify, four device files
#          written) on new device files,
#   floor  a plain process that reads the same image once and writes four device files of the
#          same size,
# both with their files in the same storage (memory-backed by default), and prints the fastest
# of each, their ratio and the job's peak memory.
#
# usage: bench/process_ratio.sh [BUILD_DIR] [RUNS] [BLOCKS]   (defaults: build 6 1000)
# STORAGE=DIR puts the image and the device files under DIR (default /dev/shm).
set -euo pipefail

build=${1:-build}
runs=${2:-6}
blocks=${3:-1000}
storage=${STORAGE:-/dev/shm}
nandjob=$build/tools/nandjob
floor=$build/process_floor
for exe in "$nandjob" "$floor"; do
  [[ -x $exe ]] || { echo "process_ratio: $exe is not built (cmake --build $build)" >&2; exit 2; }
done

work=$(mktemp -d "$storage/process-ratio-XXXXXX")
trap 'rm -rf "$work"' EXIT
image=$work/image.raw
# Pages of 2,112 bytes whose data is not erased, so that every block is programmed and
# verified; the spare is erased, as a data file's is where the bad-block marks go.
python3 - "$image" "$blocks" <<'PY'
import os, sys
with open(sys.argv[1], "wb") as f:
    for _ in range(int(sys.argv[2]) * 64):
        f.write(os.urandom(2048) + b"\xff" * 64)
PY
mkdir "$work/job" "$work/floor"

now() { echo "${EPOCHREALTIME/./}"; }  # microseconds
best_job=0 best_floor=0 peak_kib=0
for ((i = 1; i <= runs; ++i)); do
  rm -f "$work"/floor/* "$work"/job/*
  t0=$(now)
  "$floor" "$image" "$work/floor"
  t1=$(now)
  floor_us=$((t1 - t0))

  t0=$(now)
  "$nandjob" --quiet --image "$image" --devices "$work/job" > /dev/null
  t1=$(now)
  job_us=$((t1 - t0))

  (( best_floor == 0 || floor_us < best_floor )) && best_floor=$floor_us
  (( best_job == 0 || job_us < best_job )) && best_job=$job_us
  printf 'run %d: job %7.3f s  floor %7.3f s\n' "$i" "$(bc -l <<< "$job_us / 1000000")" "$(bc -l <<< "$floor_us / 1000000")"
done

# Peak memory, from one more run of the job (not timed).
rm -f "$work"/job/*
peak_kib=$( { /usr/bin/time -f '%M' "$nandjob" --quiet --image "$image" --devices "$work/job" > /dev/null; } 2>&1 | tail -1)
for s in 1 2 3 4; do
  cmp -s <(head -c $((blocks * 64 * 2112)) "$work/job/socket$s.nand") "$image" ||
    { echo "process_ratio: socket$s.nand does not hold the image" >&2; exit 1; }
done

printf 'fastest of %d: job %.3f s, floor %.3f s, ratio %.2f\n' "$runs" \
  "$(bc -l <<< "$best_job / 1000000")" "$(bc -l <<< "$best_floor / 1000000")" "$(bc -l <<< "$best_job / $best_floor")"
printf 'job peak resident memory: %d MiB (four devices: %d MiB)\n' $((peak_kib / 1024)) $((4 * 138412032 / 1048576))
printf 'load average: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
