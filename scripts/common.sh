# Shared by the set-up scripts: install what is missing, build, start a
# virtual display when there is none.

OV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OV_BUILD="${OV_BUILD:-$OV_ROOT/build}"

ov_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

ov_install_packages() {
  local missing=()
  while read -r pkg; do
    case "$pkg" in ''|'#'*) continue ;; esac
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done < "$OV_ROOT/scripts/packages.txt"
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    ov_sudo apt-get update -qq
    ov_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  ov_generate_locales
}

# The tests read and write numbers under a locale that writes "1,5" as well.
ov_generate_locales() {
  locale -a 2>/dev/null | grep -qix 'de_DE.utf8' && return 0
  echo "Generating the de_DE.UTF-8 locale"
  ov_sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
}

ov_build() {
  cmake -S "$OV_ROOT" -B "$OV_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOV_WERROR="${OV_WERROR:-OFF}" "$@"
  cmake --build "$OV_BUILD"
}

# Starts Xvfb with openbox when no display is set; exports DISPLAY.
ov_start_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  # The server picks a free display number itself: a number chosen here
  # could be taken by another run starting at the same time, and both runs
  # would then share one display.
  local numberFile
  numberFile="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
  OV_XVFB_PID=$!
  for _ in $(seq 1 300); do [ -s "$numberFile" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$numberFile")"
  rm -f "$numberFile"
  # The display tests assume the window manager is up before the first of
  # them starts; on a loaded machine it may take seconds, or give up while
  # the new server is still settling: start it again until it holds.
  OV_WM_PID=
  for _ in $(seq 1 600); do
    if [ -z "$OV_WM_PID" ] || ! kill -0 "$OV_WM_PID" 2>/dev/null; then
      openbox >/dev/null 2>&1 &
      OV_WM_PID=$!
    fi
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
  done
  trap 'kill $OV_WM_PID $OV_XVFB_PID 2>/dev/null || true' EXIT
}

# Qt WebEngine refuses to run as root without these.
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}"
