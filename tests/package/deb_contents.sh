#!/usr/bin/env bash
# The package builds, holds every file where the README says, with the
# commands as links into the program folder, and declares sane dependencies.
#   deb_contents.sh <source dir> <build dir>
set -uo pipefail
SRC="$1"; BIN="$(cd "$2" && pwd)"
source "$SRC/tests/package/deb_common.sh"
OUT="$(mktemp -d)"; trap 'rm -rf "$OUT"' EXIT

DEB=$(build_deb "$BIN" "$OUT") || exit $?
LIST="$(dpkg-deb -c "$DEB")"
for f in "${OV_DEB_FILES[@]}"; do
  grep -q " $f\( \|$\)" <<<"$LIST" || fail "the package lacks $f"
done
grep -q ' ./usr/bin/ovclient -> ../lib/orvane/ovclient$' <<<"$LIST" || fail "/usr/bin/ovclient is not a link to the program folder"
grep -q ' ./usr/bin/ovreg -> ../lib/orvane/ovreg$' <<<"$LIST" || fail "/usr/bin/ovreg is not a link to the program folder"
grep -q '^-rwxr-xr-x root/root .* ./usr/lib/orvane/ovguard$' <<<"$LIST" || fail "the guard service is not an executable owned by root"
if grep -q 'cafe-sim\|/usr/share/orvane\|/build/\|supervisor\|autostart' <<<"$LIST"; then fail "development files in the package"; fi
# The customer account's automatic log-in is an example, never switched on.
if grep -q ' ./etc/lightdm' <<<"$LIST"; then fail "the package switches automatic log-in on"; fi

# The warning sound is a sound the sound device can play.
dpkg-deb -x "$DEB" "$OUT/root"
SOUND="$(file -b "$OUT/root/usr/lib/orvane/TimeoutRemainder.wav")"
grep -q 'WAVE audio, Microsoft PCM' <<<"$SOUND" || fail "TimeoutRemainder.wav is not a PCM WAV file: $SOUND"
[ "$(stat -c %s "$OUT/root/usr/lib/orvane/TimeoutRemainder.wav")" -gt 1000 ] || fail "TimeoutRemainder.wav holds no sound"

# The X server configuration turns off console switching and the server-kill key.
XCONF="$(dpkg-deb --fsys-tarfile "$DEB" | tar -xOf - ./usr/share/X11/xorg.conf.d/60-orvane-client.conf)"
grep -q '^Section "ServerFlags"' <<<"$XCONF" || fail "the X server snippet has no ServerFlags section"
grep -q 'Option "DontVTSwitch" "true"' <<<"$XCONF" || fail "the X server snippet leaves console switching on"
grep -q 'Option "DontZap" "true"' <<<"$XCONF" || fail "the X server snippet leaves the server-kill key on"

DEPENDS="$(dpkg-deb -f "$DEB" Depends)"
echo "Depends: $DEPENDS"
for p in libqt6webenginewidgets6 libqt6webenginecore6-bin libqt6widgets6 libsqlite3-0 libxcb1 libc6; do
  grep -q "\b$p\b" <<<"$DEPENDS" || fail "Depends lacks $p"
done
grep -q -- '-dev\b' <<<"$DEPENDS" && fail "Depends names a development package"
dpkg-deb -e "$DEB" "$OUT/control"
[ -x "$OUT/control/postinst" ] || fail "no postinst"
grep -q 'systemctl enable ovguard.service' "$OUT/control/postinst" || fail "the postinst does not enable the guard service"
[ -x "$OUT/control/postrm" ] || fail "no postrm"
SYSCTL="$(dpkg-deb --fsys-tarfile "$DEB" | tar -xOf - ./usr/lib/sysctl.d/60-orvane-client.conf)"
grep -q '^kernel.yama.ptrace_scope = 1$' <<<"$SYSCTL" || fail "the sysctl snippet does not limit tracing"
dpkg-deb --fsys-tarfile "$DEB" | tar -xO ./usr/lib/systemd/system/ovguard.service >"$OUT/unit"
grep -q '^ExecStart=/usr/lib/orvane/ovguard$' "$OUT/unit" || fail "the unit does not start /usr/lib/orvane/ovguard"
grep -q '^WantedBy=multi-user.target$' "$OUT/unit" || fail "the unit is not wanted by multi-user.target"
echo "PASS: $(basename "$DEB")"
