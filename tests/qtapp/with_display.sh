#!/usr/bin/env bash
# Runs a test program under a virtual display of its own (Xvfb, 1280x800,
# black root) with openbox as its window manager, so that a client that locks
# the screen never touches the developer's desktop. Without Xvfb the program
# runs without a display and its tests skip.
set -u
if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null; then
  unset DISPLAY
  exec "$@"
fi
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -br 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 600); do [ -s "$dir/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$dir/display")"
# On a loaded machine the window manager may give up while the new server
# is still settling, or take seconds to come up: start it again until it
# holds (the tests assume one).
wm=
for _ in $(seq 1 600); do
  if [ -z "$wm" ] || ! kill -0 "$wm" 2>/dev/null; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
  fi
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done
"$@"
rc=$?
kill "$wm" 2>/dev/null; kill "$xvfb" 2>/dev/null
wait "$wm" "$xvfb" 2>/dev/null
rm -rf "$dir"
exit $rc
