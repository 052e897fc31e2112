#!/usr/bin/env bash
# Builds the Debian package for café PCs.
#   scripts/package.sh [output folder]     (default: dist/ in the repository)
# Prints the path of the .deb it made.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

OUT="$(mkdir -p "${1:-$OV_ROOT/dist}" && cd "${1:-$OV_ROOT/dist}" && pwd)"
# A build of its own, without the development switches: the packaged client
# takes no test folders, buses or log files from the customer's environment.
PKG_BUILD="${OV_PACKAGE_BUILD:-$OV_BUILD-package}"
ov_install_packages
cmake -S "$OV_ROOT" -B "$PKG_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOV_WERROR="${OV_WERROR:-OFF}" \
  -DOV_DEVELOPMENT=OFF -DOV_TESTS=OFF -DOV_BENCH=OFF >/dev/null
cmake --build "$PKG_BUILD" -j "${OV_JOBS:-2}" --target ovclient ovreg hook ovguard ov_pages ov_sounds
(cd "$PKG_BUILD" && cpack -G DEB -B "$OUT" >"$OUT/cpack.log" 2>&1) || { cat "$OUT/cpack.log"; exit 1; }
rm -rf "$OUT/_CPack_Packages" "$OUT/cpack.log"
ls "$OUT"/orvane-client_*.deb
