#!/usr/bin/env bash
# The Windows installer under Wine (WINEPREFIX set, a display running): a
# silent install puts the programs under Program Files, registers and starts
# the guard service, which starts the client; it writes the default machine
# settings and the security password only as its hash. The silent
# uninstaller takes all of it away again.
#   installer_test.sh <ovclient-setup.exe>
set -uo pipefail
setup="$1"
if [ ! -f "$setup" ]; then
  echo "SKIP: no installer at $setup (makensis missing?)"
  exit 77
fi
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
folder="$WINEPREFIX/drive_c/Program Files/Orvane"
settings='HKLM\SOFTWARE\OrvaneSoft\Orvane\2003\NetConfig'
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
value() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" 'tolower($1) == tolower(n) { print $3 }'; }
service() { wine sc query ovguard 2>/dev/null | tr -d '\r'; }
# Waits (60 s at most) until the command succeeds.
until_true() { for _ in $(seq 1 120); do "$@" && return 0; sleep 0.5; done; "$@"; }

# A PC without the client's settings.
wine reg delete 'HKLM\SOFTWARE\OrvaneSoft' /f >/dev/null 2>&1

password='Caf3-staff!pw'
wine "$setup" /S "/PASSWORD=$password" /SERVER=cafe.example
rc=$?
[ "$rc" -eq 0 ] || fail "the silent install ended with $rc"

for f in ovclient.exe ovguard.exe ovcover.exe hook.dll uninstall.exe; do
  [ -f "$folder/$f" ] || fail "$f is not in Program Files\\Orvane"
done
# sc query shows the service, and running (one answer for both).
registered_and_running() { local out; out="$(service)"; grep -q "SERVICE_NAME: ovguard" <<<"$out" && grep -q RUNNING <<<"$out"; }
until_true registered_and_running || fail "sc query does not show ovguard running: $(service)"
[ "$(value "$settings" Left)" = "-1" ] || fail "Left is '$(value "$settings" Left)', not -1 (secured)"
[ "$(value "$settings" Port)" = "9678" ] || fail "Port is '$(value "$settings" Port)'"
[ "$(value "$settings" Server)" = "cafe.example" ] || fail "Server is '$(value "$settings" Server)'"
hash="$(value 'HKLM\SOFTWARE\OrvaneSoft\Orvane\Guard' SecurityPassword)"
case "$hash" in
  'pbkdf2-sha256$600000$'*) ;;
  *) fail "the security password is not stored as its hash: '$hash'" ;;
esac
if grep -rqF -- "$password" "$WINEPREFIX"/*.reg "$folder" 2>/dev/null; then
  fail "the security password is stored in the clear"
fi
# The service started the client in the console's session.
guard_log() { find "$WINEPREFIX/drive_c" -name ovguard.log -newer "$setup" 2>/dev/null | head -n1; }
until_true bash -c "f=\$(find '$WINEPREFIX/drive_c' -name ovguard.log -newer '$setup' | head -n1); [ -n \"\$f\" ] && grep -q 'client started in session' \"\$f\"" \
  || fail "the service did not start the client: $(cat "$(guard_log)" 2>/dev/null)"
echo "NOTE: under Wine the service found no listed desktop session and used the console's; Wine does not enforce"
echo "NOTE: the ACLs of the pipe and of the password's key, and has no Ctrl+Alt+Del screen or session switching."

wine "$folder/uninstall.exe" /S
rc=$?
[ "$rc" -eq 0 ] || fail "the silent uninstall ended with $rc"
# The uninstaller runs on from a copy of itself in the temporary folder.
until_true test ! -e "$folder" || fail "Program Files\\Orvane is still there: $(ls "$folder")"
gone() { ! service | grep -q SERVICE_NAME; }
until_true gone || fail "the service is still registered: $(service)"
wine reg query 'HKLM\SOFTWARE\OrvaneSoft' >/dev/null 2>&1 && fail "HKLM\\SOFTWARE\\OrvaneSoft is still there"
wine reg query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Orvane' >/dev/null 2>&1 \
  && fail "the uninstall entry is still there"
# Ended by the uninstaller; Wine may take a moment to let them go.
# (only this prefix's: other runs may have their own).
none_left() {
  local pid
  for pid in $(pgrep -f 'Orvane\\ovclient.exe|Orvane\\ovcover.exe|Orvane\\ovguard.exe'); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 1
  done
  return 0
}
until_true none_left || fail "the client, its cover or the service still runs"


[ "$failures" -eq 0 ] && echo "installer: install, service, settings, password hash and uninstall as expected"
exit $((failures > 0))
