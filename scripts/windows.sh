#!/usr/bin/env bash
# The Windows client: cross-built with mingw-w64 into build-win, its tests run
# under Wine in a fresh prefix. Called by test.sh after the Linux suite; runs
# alone as well (it installs what is missing and starts a display).
set -euo pipefail
source "$(dirname "$0")/common.sh"

OV_BUILD_WIN="${OV_BUILD_WIN:-$OV_ROOT/build-win}"
OV_WIN_DEPS="$OV_ROOT/build-win-deps"

# pugixml from Debian's source package. apt reads a source list of its own
# here, so the machine's apt configuration is left as it is.
ov_pugixml_source() {
  local found
  found="$(ls -d "$OV_WIN_DEPS"/pugixml-*/ 2>/dev/null | head -n1)"
  if [ -z "$found" ]; then
    local codename
    codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    mkdir -p "$OV_WIN_DEPS/lists/partial"
    echo "deb-src http://deb.debian.org/debian $codename main" >"$OV_WIN_DEPS/sources.list"
    local opts=(-q -o Dir::Etc::SourceList="$OV_WIN_DEPS/sources.list"
      -o Dir::Etc::SourceParts=/nonexistent -o Dir::State::Lists="$OV_WIN_DEPS/lists"
      -o APT::Sandbox::User=root)
    apt-get "${opts[@]}" update >/dev/null
    (cd "$OV_WIN_DEPS" && apt-get "${opts[@]}" source pugixml >/dev/null)
    found="$(ls -d "$OV_WIN_DEPS"/pugixml-*/ | head -n1)"
  fi
  echo "${found%/}"
}

# The web view's SDK from NuGet (packaging/nuget pins its version), restored
# into the build tree with the ordinary .NET client. Without dotnet or the
# package the client is built without the web view and shows its native lock.
ov_webview2_sdk() {
  local dir="$OV_BUILD_WIN/nuget"
  mkdir -p "$dir"
  cp "$OV_ROOT/packaging/nuget/webview2.csproj" "$dir/"
  if ! command -v dotnet >/dev/null; then
    echo "windows.sh: no dotnet: the client is built without the web view" >&2
  elif ! DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore "$dir/webview2.csproj" \
      --packages "$dir/packages" >"$dir/restore.log" 2>&1; then
    echo "windows.sh: the web view's SDK could not be restored (see $dir/restore.log)" >&2
  fi
  echo "$dir/packages"
}

ov_build_windows() {
  cmake -S "$OV_ROOT" -B "$OV_BUILD_WIN" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$OV_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DOV_PUGIXML_SOURCE="$(ov_pugixml_source)" -DOV_WERROR="${OV_WERROR:-ON}" \
    -DOV_CAFE_SIM="${OV_CAFE_SIM:-}" -DOV_NUGET_PACKAGES="$(ov_webview2_sdk)" "$@"
  cmake --build "$OV_BUILD_WIN"
}

# A fresh 64-bit prefix for this run, removed at the end. No Mono or Gecko:
# their install prompts would wait for a click.
ov_wine_prefix() {
  OV_WINEPREFIX="$(mktemp -d /tmp/ov-wine-XXXXXX)"
  export WINEPREFIX="$OV_WINEPREFIX" WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot -i >/dev/null 2>&1
  wineserver -w
  # One wineserver with its system processes (services, the desktop) for the
  # whole run: they start here, away from the output ctest reads. Started by
  # the first test instead, they would keep its output open until its timeout.
  wineserver -p >/dev/null 2>&1 </dev/null
  wine wineboot >/dev/null 2>&1 </dev/null
}

ov_wine_cleanup() {
  if [ -n "${OV_WINEPREFIX:-}" ]; then
    wineserver -k 2>/dev/null || true
    rm -rf "$OV_WINEPREFIX"
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  ov_install_packages
  ov_build_windows
  ov_start_display
  trap 'ov_wine_cleanup; kill ${OV_WM_PID:-} ${OV_XVFB_PID:-} 2>/dev/null || true' EXIT
  ov_wine_prefix
  echo "== Windows tests under Wine ($(wine --version 2>/dev/null)) =="
  # As on Linux, a test that fails is run once more; a failure that repeats
  # fails the run. A test program has been seen to end at once under Wine,
  # before printing anything, once in over a thousand starts.
  ctest --test-dir "$OV_BUILD_WIN" --output-on-failure -j2 --repeat until-pass:2 "$@"
fi
