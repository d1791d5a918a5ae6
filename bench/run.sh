#!/usr/bin/env bash
# Runs each Quelt benchmark and its Tcl twins, checks that they compute the
# same numbers and prints the time ratios (tclsh time / quelt time), and the
# same for jimsh wherever its dialect runs the twin (jimsh time / quelt time).
# Each timing is the best of RUNS runs (3 unless set).
# @N@ in a script is its size: a small size for the check (a chaotic system
# drifts apart under different roundings), the full size for the timing.
set -u
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
qr="$build/tests/quelt-run"
tclsh=${TCLSH:-tclsh}
jimsh=${JIMSH:-jimsh}
command -v "$jimsh" >/dev/null || jimsh=
[ -x "$qr" ] || { echo "no $qr: build first"; exit 1; }
command -v "$tclsh" >/dev/null || { echo "no tclsh"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# @D@ is the folder of 20,000 files that the glob benchmark lists.
sized() { sed "s/@N@/$2/g; s#@D@#$tmp/glob#g" "$here/$1" > "$tmp/$1"; echo "$tmp/$1"; }
now() { date +%s.%N; }
# Same numbers: every field equal, reals within a millionth.
same_numbers() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    n = split(a, x, " "); m = split(b, y, " ");
    if (n != m) exit 1;
    for (i = 1; i <= n; i++) { d = x[i] - y[i]; if (d < 0) d = -d; if (x[i] != y[i] && d > 1e-6) exit 1 }
  }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
# The best of RUNS timings of a command: on a shared machine single runs
# move by a tenth or more, the best one much less.
RUNS=${RUNS:-3}
best_time() {
  local best="" s e t
  for _ in $(seq "$RUNS"); do
    s=$(now); "$@" >/dev/null 2>&1; e=$(now)
    t=$(elapsed "$s" "$e")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

bench() { # name check-size full-size quelt-script tcl-script...
  local name=$1 small=$2 full=$3 q=$4; shift 4
  local qout
  if ! qout=$("$qr" -e "$(cat "$(sized "$q" "$small")")" 2>&1); then
    echo "$name: skipped (the Quelt script does not run yet: $qout)"
    return
  fi
  local qt
  qt=$(best_time "$qr" -e "$(cat "$(sized "$q" "$full")")")
  printf '%-8s quelt %8ss\n' "$name" "$qt"
  for t in "$@"; do
    local tout tt same=same
    tout=$("$tclsh" "$(sized "$t" "$small")" 2>&1)
    same_numbers "$tout" "$qout" || same="DIFFERENT: quelt '$qout', tclsh '$tout'"
    tt=$(best_time "$tclsh" "$(sized "$t" "$full")")
    printf '  %-20s tclsh %8ss  ratio %6s  %s\n' "$t" "$tt" "$(ratio "$tt" "$qt")" "$same"
    [ -n "$jimsh" ] && jim_twin "$t" "$small" "$full" "$qout" "$qt"
  done
}

# The jimsh twin: the same script, when Jim runs it and gets the same numbers.
jim_twin() { # tcl-script check-size full-size quelt-answer quelt-time
  local t=$1 jout jt
  if ! jout=$("$jimsh" "$(sized "$t" "$2")" 2>&1) || ! same_numbers "$jout" "$4"; then
    printf '  %-20s jimsh: does not run this twin (%s)\n' "$t" "$(echo "$jout" | head -1 | cut -c1-60)"
    return
  fi
  jt=$(best_time "$jimsh" "$(sized "$t" "$3")")
  printf '  %-20s jimsh %8ss  ratio %6s  same\n' "$t" "$jt" "$(ratio "$jt" "$5")"
}

bench lorenz 2000 200000 lorenz.qt lorenz_unbraced.tcl lorenz_braced.tcl
bench fib 25 25 fib.qt fib.tcl
bench tak 18 18 tak.qt tak.tcl
bench lists 20000 20000 lists.qt lists.tcl
bench lsort 2000 200000 lsort.qt lsort.tcl
bench lindex 2000 20000 lindex.qt lindex.tcl
bench links 1000 200000 links.qt links.tcl
bench arrays 1000 100000 arrays.qt arrays.tcl
bench dicts 1000 100000 dicts.qt dicts.tcl
bench wordcount 2000 200000 wordcount.qt wordcount.tcl
bench csv 1000 50000 csv.qt csv.tcl
bench strings 1000 20000 strings.qt strings.tcl
bench format 1000 100000 format.qt format.tcl
bench clockfmt 1000 50000 clockfmt.qt clockfmt.tcl
bench clockscan 1000 50000 clockscan.qt clockscan.tcl
mkdir "$tmp/glob" && (cd "$tmp/glob" && seq -f 'file%05g.txt' 20000 | xargs touch)
bench glob 1 20 glob.qt glob.tcl
bench spawn 100000 16777216 spawn.qt spawn.tcl

# Stream I/O, two phases: write puts @N@ lines through standard output
# redirected into a file, read reads the file Quelt wrote (@F@) back with
# gets and prints its line count on standard error. One ratio per phase.
io_bench() { # name size quelt-script tcl-script
  local name=$1 n=$2 q=$3 t=$4 phase qout tout qt tt same
  printf '%-8s\n' "$name"
  for phase in write read; do
    sed "s/@N@/$n/g; s#@F@#$tmp/q.out#g; s/@PHASE@/$phase/g" "$here/$q" > "$tmp/$phase.$q"
    sed "s/@N@/$n/g; s#@F@#$tmp/q.out#g; s/@PHASE@/$phase/g" "$here/$t" > "$tmp/$phase.$t"
    local out=/dev/null
    [ "$phase" = write ] && out=$tmp/q.out
    if ! qout=$("$qr" -e "$(cat "$tmp/$phase.$q")" 2>&1 >"$out"); then
      echo "  $phase: skipped (the Quelt script does not run yet: $qout)"
      return
    fi
    [ "$phase" = write ] && out=$tmp/t.out
    tout=$("$tclsh" "$tmp/$phase.$t" 2>&1 >"$out")
    same=same
    same_numbers "$tout" "$qout" || same="DIFFERENT: quelt '$qout', tclsh '$tout'"
    [ "$phase" = write ] && out=$tmp/q.out
    qt=$(best_time sh -c '"$1" -e "$(cat "$2")" >"$3"' sh "$qr" "$tmp/$phase.$q" "$out")
    [ "$phase" = write ] && out=$tmp/t.out
    tt=$(best_time sh -c '"$1" "$2" >"$3"' sh "$tclsh" "$tmp/$phase.$t" "$out")
    printf '  %-6s quelt %8ss  tclsh %8ss  ratio %6s  %s\n' "$phase" "$qt" "$tt" "$(ratio "$tt" "$qt")" "$same"
    if [ -n "$jimsh" ]; then
      [ "$phase" = write ] && out=$tmp/j.out
      if tout=$("$jimsh" "$tmp/$phase.$t" 2>&1 >"$out") && same_numbers "$tout" "$qout"; then
        tt=$(best_time sh -c '"$1" "$2" >"$3"' sh "$jimsh" "$tmp/$phase.$t" "$out")
        printf '  %-6s %23s jimsh %8ss  ratio %6s  same\n' "$phase" "" "$tt" "$(ratio "$tt" "$qt")"
      else
        printf '  %-6s jimsh: does not run this twin\n' "$phase"
      fi
    fi
  done
}

io_bench io 200000 io.qt io.tcl

# The preprocessor alone: a 2 MB script of macro words, comments, escapes,
# calc calls and radix literals inside one braced word, so that running it
# costs next to nothing; its time less that of an empty script.
big="$tmp/preproc.qt"
awk 'BEGIN {
  print "#define N 10"; print "#define WIDTH 80"; print "set s {"
  for (i = 0; size < 2000000; i++) {
    line = sprintf("x%d [+ N WIDTH] [calc 1+2*3] 0x1F &b101 \\101 /* c */ N # note %d", i, i)
    print line; size += length(line) + 1
  }
  print "}"; print "set r ok"
}' > "$big"
: > "$tmp/empty.qt"
pt=$(best_time "$qr" "$big")
et=$(best_time "$qr" "$tmp/empty.qt")
printf '%-8s quelt %8ss  (%s MB; an empty script %ss)\n' preproc "$(elapsed "$et" "$pt")" \
  "$(awk -v n="$(wc -c < "$big")" 'BEGIN { printf "%.1f", n / 1e6 }')" "$et"

# Drawing has no tclsh twin: points per second under an Xvfb of its own.
draw_points=100000
if command -v Xvfb >/dev/null; then
  exec 9> "$tmp/display"
  Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  if [ -s "$tmp/display" ]; then
    dt=$(DISPLAY=":$(head -1 "$tmp/display")" best_time "$qr" "$(sized draw.qt "$draw_points")")
    printf '%-8s quelt %8ss  %s points/s\n' draw "$dt" "$(ratio "$draw_points" "$dt")"
  fi
  kill "$xvfb"; wait "$xvfb" 2>/dev/null
else
  echo "draw: skipped (no Xvfb)"
fi

# Growth: nanoseconds per operation on structures of 10^3 to 10^6 elements.
echo "growth"
"$here/growth" "$build"
