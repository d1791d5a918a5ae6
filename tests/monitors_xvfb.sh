#!/bin/sh
# info monitorcount on private X servers with one and with two screens.
# usage: monitors_xvfb.sh QUELT-RUN
run=${1:?quelt-run}
command -v xvfb-run >/dev/null || { echo "monitors: xvfb-run is missing (make deps installs it)" >&2; exit 2; }
fail=0
check() {
  got=$(xvfb-run -a -s "$1" "$run" -e 'option autoexec off
info monitorcount')
  if [ "$got" != "$2" ]; then echo "monitors: '$1' answered '$got', expected '$2'" >&2; fail=1; fi
}
check "-screen 0 640x480x24" 1
check "-screen 0 640x480x24 -screen 1 320x240x24" 2
exit $fail
