#!/usr/bin/env bash
# run.sh BUILD SECONDS [JOBS]: fuzzes the interpreter for SECONDS with JOBS
# processes, seeded by the scripts of the script-test tables and the corpus
# kept in BUILD/fuzz/corpus. A crash, a leak or a sanitizer report fails the
# run and leaves its input in BUILD/fuzz/artifacts. Inputs that run past the
# time-out or out of memory are the script's own doing and pass.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=$2
jobs=${3:-$(nproc)}
work=$build/fuzz
rm -rf "$work/seeds" "$work/scratch"
mkdir -p "$work/corpus" "$work/artifacts" "$work/scratch"
"$here/seeds.sh" "$work/seeds" "$here"/../scripts/*.cases
# Earlier findings are kept apart, so that only this run's count.
stamp=$work/artifacts/.started
touch "$stamp"

export TMPDIR=$work/scratch
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
status=0
# What scripts print is thrown away (libFuzzer and the sanitizers still
# report): a loop of puts would fill the disk with job logs.
"$build/tests/fuzz/quelt-fuzz" -fork="$jobs" -ignore_timeouts=1 -ignore_ooms=1 -timeout=1 -close_fd_mask=3 \
  -max_total_time="$seconds" -dict="$here/quelt.dict" -artifact_prefix="$work/artifacts/" \
  "$work/corpus" "$work/seeds" >"$work/log" 2>&1 || status=$?
rm -rf "$work/scratch"

# libFuzzer answers with the exit code of its last job that failed: 70 is a
# time-out, 71 out of memory.
found=$(find "$work/artifacts" -newer "$stamp" \( -name 'crash-*' -o -name 'leak-*' \) | sort)
grep -E '^#[0-9]+: cov' "$work/log" | tail -n 1 || true
if [[ -n $found || ! $status =~ ^(0|70|71)$ ]]; then
  grep -E 'ERROR: |SUMMARY: |runtime error' "$work/log" | head -n 20 || true
  echo "fuzzing failed (exit code $status); the log is $work/log"
  for f in $found; do echo "reproduce: $build/tests/fuzz/quelt-fuzz $f"; done
  exit 1
fi
echo "fuzzing passed: $seconds s, $(find "$work/corpus" -type f | wc -l) inputs in the corpus"
