#!/usr/bin/env bash
# Builds the Windows installer for café PCs with mingw-w64 and makensis:
#   scripts/package-windows.sh [output folder]     (default: dist/ in the repository)
# Prints the path of the installer it made.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/windows.sh"

OUT="$(mkdir -p "${1:-$OV_ROOT/dist}" && cd "${1:-$OV_ROOT/dist}" && pwd)"
# A build of its own, without the development switches and the tests, its
# programs stripped (RelWithDebInfo as on Linux: -O3 of this mingw-w64
# warns falsely in libstdc++).
OV_BUILD_WIN="${OV_PACKAGE_BUILD_WIN:-$OV_ROOT/build-win-package}"
ov_install_packages
ov_build_windows -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOV_DEVELOPMENT=OFF -DOV_TESTS=OFF -DOV_BENCH=OFF \
  -DCMAKE_EXE_LINKER_FLAGS_RELWITHDEBINFO=-s -DCMAKE_SHARED_LINKER_FLAGS_RELWITHDEBINFO=-s >/dev/null
cp "$OV_BUILD_WIN/ovclient-setup.exe" "$OUT/"
ls "$OUT/ovclient-setup.exe"
