#!/usr/bin/env bash
# The package installs into a clean Debian 12 root: its files land where the
# README says, the postinst makes the settings folder for root only to write,
# a reinstall (an upgrade) leaves the settings alone, and every package it
# depends on exists in Debian 12.
#   deb_install_root.sh <source dir> <build dir>
# The clean root comes from debootstrap once and is kept in
# $OV_DEBOOTSTRAP_CACHE (default /var/tmp/orvane-debootstrap/bookworm).
set -uo pipefail
SRC="$1"; BIN="$(cd "$2" && pwd)"
source "$SRC/tests/package/deb_common.sh"
[ "$(id -u)" -eq 0 ] || skip "needs root (chroot, dpkg --root)"
command -v debootstrap >/dev/null || skip "debootstrap is not installed"

CACHE="${OV_DEBOOTSTRAP_CACHE:-/var/tmp/orvane-debootstrap/bookworm}"
if [ ! -e "$CACHE/.complete" ]; then
  rm -rf "$CACHE"; mkdir -p "$CACHE"
  debootstrap --variant=minbase bookworm "$CACHE" http://deb.debian.org/debian >"$CACHE.log" 2>&1 ||
    { tail -n 20 "$CACHE.log"; fail "debootstrap failed"; }
  touch "$CACHE/.complete"
fi

WORK="$(mktemp -d)"; ROOT="$WORK/root"
trap 'rm -rf "$WORK"' EXIT
cp -a "$CACHE" "$ROOT"
DEB=$(build_deb "$BIN" "$WORK") || exit $?
cp "$DEB" "$ROOT/tmp/orvane-client.deb"

# Without the Qt runtime (hundreds of MB): its absence is forced past.
dpkg --root="$ROOT" -i --force-depends "$ROOT/tmp/orvane-client.deb" >"$WORK/dpkg.log" 2>&1 ||
  { cat "$WORK/dpkg.log"; fail "dpkg could not install the package"; }
for f in "${OV_DEB_FILES[@]}"; do
  [ -e "$ROOT/${f#./}" ] || fail "$f did not land"
done
[ "$(readlink -f "$ROOT/usr/bin/ovclient")" = "$ROOT/usr/lib/orvane/ovclient" ] || fail "/usr/bin/ovclient does not lead to the program folder"

REG=/var/lib/orvane/registry
[ "$(chroot "$ROOT" stat -c '%U:%G %a' $REG)" = "root:root 755" ] ||
  fail "$REG is $(chroot "$ROOT" stat -c '%U:%G %a' $REG 2>&1); expected root:root 755"
[ "$(chroot "$ROOT" stat -c '%U:%G %a' /var/lib/orvane/guard)" = "root:root 700" ] ||
  fail "/var/lib/orvane/guard is not root's alone"
# No systemd runs in the root: the postinst enables the unit with its link.
WANTS=/etc/systemd/system/multi-user.target.wants/ovguard.service
[ "$(readlink "$ROOT$WANTS")" = /usr/lib/systemd/system/ovguard.service ] || fail "the guard service is not enabled"
[ -e "$ROOT/etc/xdg/autostart/orvane-client.desktop" ] && fail "the package still starts the client by autostart"
# The client is set-group-id to a group of its own (non-dumpable from exec).
CLIENT_MODE="$(chroot "$ROOT" stat -c '%U:%G %a' /usr/lib/orvane/ovclient)"
[ "$CLIENT_MODE" = "root:orvane-client 2755" ] || fail "ovclient is $CLIENT_MODE; expected root:orvane-client 2755"

# An upgrade, and the postinst run again by hand, keep the settings.
echo settings >"$ROOT$REG/HKLM.sqlite"
chmod 700 "$ROOT$REG"
# (Inside the root: its own groups name the client's group, which the
# host may not have.)
chroot "$ROOT" dpkg -i --force-depends /tmp/orvane-client.deb >"$WORK/dpkg2.log" 2>&1 ||
  { cat "$WORK/dpkg2.log"; fail "the reinstall failed"; }
chroot "$ROOT" /var/lib/dpkg/info/orvane-client.postinst configure || fail "the postinst failed when run again"
[ "$(cat "$ROOT$REG/HKLM.sqlite")" = settings ] || fail "an upgrade touched the settings"
[ "$(chroot "$ROOT" stat -c '%G %a' /usr/lib/orvane/ovclient)" = "orvane-client 2755" ] ||
  fail "an upgrade lost the client's set-group-id"
[ "$(chroot "$ROOT" stat -c '%a' $REG)" = 700 ] || fail "an upgrade changed the mode an administrator set"

# Every dependency resolves in Debian 12: a simulated repair of the forced
# install (nothing is fetched but the package lists).
DEPENDS="$(dpkg-deb -f "$DEB" Depends)"
echo "Depends: $DEPENDS"
chroot "$ROOT" apt-get update -qq >"$WORK/apt.log" 2>&1 || { cat "$WORK/apt.log"; fail "apt-get update failed in the root"; }
chroot "$ROOT" apt-get install -s -f -qq >"$WORK/apt-s.log" 2>&1 ||
  { tail -n 30 "$WORK/apt-s.log"; fail "the declared dependencies do not resolve in Debian 12"; }
echo "would install $(grep -c '^Inst ' "$WORK/apt-s.log") packages with it"
echo "PASS: installed into a clean Debian 12 root"
