#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client against the demo
# café server (cafe-sim) on this machine. With a display the client runs
# until it is closed; without one a scripted demo runs on a virtual display
# and saves screenshots.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ov_install_packages
ov_build
if [ ! -x "$OV_BUILD/ovclient" ] || [ ! -x "$OV_BUILD/cafe-sim" ]; then
  echo "The client program is not part of this build; the build and tests are ready." >&2
  exit 1
fi

if ! { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }; then
  echo "No display: running the scripted demo on a virtual display."
  python3 "$OV_ROOT/scripts/demo.py" "$OV_BUILD" "$OV_ROOT/screenshots"
  exit 0
fi

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# A registry of the demo's own, so the machine's settings stay untouched.
DEMO="$OV_BUILD/demo"
export OV_REGISTRY_DIR="$DEMO/registry"
mkdir -p "$OV_REGISTRY_DIR"
PORT=$(free_port)
HTTP_PORT=$(free_port)
KEY='HKLM\SOFTWARE\OrvaneSoft\Orvane\2003\NetConfig'
for setting in "Server 127.0.0.1" "Port $PORT" "HttpPort $HTTP_PORT" "WorkstationName PC-01"; do
  set -- $setting
  "$OV_BUILD/ovreg" add "$KEY" /v "$1" /d "$2" /f >/dev/null
done

# The demo's security password, which "Close client" and the network
# settings ask for: demo.
printf 'demo\ndemo\n' | OV_PASSWORD_FILE="$OV_REGISTRY_DIR/security-password" "$OV_BUILD/ovreg" password set >/dev/null

"$OV_BUILD/cafe-sim" --port "$PORT" --http-port "$HTTP_PORT" --no-console >"$DEMO/cafe-sim.log" 2>&1 &
CAFE_SIM_PID=$!
trap 'kill "$CAFE_SIM_PID" 2>/dev/null || true' EXIT
echo "Café server on 127.0.0.1:$PORT (pages on port $HTTP_PORT), log in $DEMO/cafe-sim.log."
echo "Log on as customer 1001 with password demo (or 1002 / secret); the security password is demo."
"$OV_BUILD/ovclient"
