# Shared by the package tests: build the .deb from a build tree, and the
# files it must hold, where the README says they land.
OV_DEB_FILES=(
  ./usr/lib/orvane/ovclient
  ./usr/lib/orvane/ovreg
  ./usr/lib/orvane/ovguard
  ./usr/lib/orvane/hook.so
  ./usr/lib/orvane/wsStopped.htm
  ./usr/lib/orvane/wsPassword.htm
  ./usr/lib/orvane/wsSecurityOptions.htm
  ./usr/lib/orvane/TimeoutRemainder.wav
  ./usr/bin/ovclient
  ./usr/bin/ovreg
  ./usr/lib/systemd/system/ovguard.service
  ./usr/share/X11/xorg.conf.d/60-orvane-client.conf
  ./usr/lib/sysctl.d/60-orvane-client.conf
  ./usr/share/doc/orvane-client/examples/lightdm-autologin.conf
)

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

# build_deb <build dir> <output dir>: prints the .deb's path.
build_deb() {
  local bin="$1" out="$2"
  for f in ovclient ovreg ovguard hook.so wsStopped.htm TimeoutRemainder.wav; do
    [ -e "$bin/$f" ] || skip "$bin/$f is not built"
  done
  command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null || skip "dpkg-dev is not installed"
  (cd "$bin" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; fail "cpack failed"; }
  ls "$out"/orvane-client_*.deb
}
