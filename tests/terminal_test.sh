#!/bin/sh
# The console commands on a real terminal (a tmux pane of 80x25): the screen
# after cls, gotoxy, box and input; then waitkey's waiting on an open but
# silent standard input, and puts on a closed standard output.
# Usage: terminal_test.sh QUELT-RUN
run=$1
fail=0
dir=$(mktemp -d /tmp/quelt-term-XXXXXX)
trap 'tmux -L "quelt$$" kill-server 2>/dev/null; rm -rf "$dir"' EXIT

check() {  # name expected actual
  if [ "$2" != "$3" ]; then
    echo "FAIL $1"; echo "--- expected"; printf '%s\n' "$2"; echo "--- actual"; printf '%s\n' "$3"
    fail=1
  fi
}

if command -v tmux >/dev/null 2>&1; then
  cat > "$dir/screen.tcl" <<'SCRIPT'
option autoexec off
puts "text before the clear"
cls
gotoxy 5 3
puts -nonewline X
box 10 5 6 4 -single
box 20 5 3 3 -nofill
gotoxy 1 11
set r [input 10 abc]
gotoxy 1 12
set p [input 6 -password]
gotoxy 1 13
puts "got <$r> <$p>"
waitkey 3000
SCRIPT
  tm() { tmux -L "quelt$$" "$@"; }
  tm new-session -d -s t -x 80 -y 25 "$run $dir/screen.tcl; echo done; sleep 30"
  sleep 0.5
  tm send-keys -t t d e Enter
  sleep 0.3
  tm send-keys -t t s e c BSpace r Enter
  sleep 0.5
  screen=$(tm capture-pane -p -t t | head -13)
  expected=$(printf '\n\n    X\n\n         ┌────┐    ╔═╗\n         │    │    ║ ║\n         │    │    ╚═╝\n         └────┘\n\n\nabcde\n***\ngot <abcde> <ser>')
  check "screen after cls, gotoxy, box and input" "$expected" "$screen"
  tm send-keys -t t q
  sleep 0.3
  check "waitkey ends on a key" "done" "$(tm capture-pane -p -t t | sed -n 14p)"
else
  echo "tmux missing: the screen part is skipped"
fi

# waitkey on standard input that stays open without keys: 250 ms checks twice
# (200 ms), below 100 ms once.
out=$( (sleep 2) | {
  start=$(date +%s%N)
  "$run" -e 'K "[waitkey 250] [waitkey 50]"'
  echo $(( ($(date +%s%N) - start) / 1000000 ))
})
ms=$(printf '%s\n' "$out" | tail -n 1)
check "waitkey without a key answers 0" "0 0" "$(printf '%s\n' "$out" | head -n 1)"
if [ "$ms" -lt 280 ] || [ "$ms" -gt 1500 ]; then echo "FAIL waitkey waited $ms ms, expected about 300"; fail=1; fi

# A closed standard output is a failed write.
out=$("$run" -e 'set c [catch {puts x} m -quiet]; puts stderr "code $c"' 2>&1 >&-)
check "puts to a closed stdout" "code 1" "$(printf '%s' "$out" | tr -d '\r' | tail -n 1)"

exit $fail
