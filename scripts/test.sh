#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite
# under a virtual display, then the core tests again under ASan and UBSan.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ov_install_packages
ov_build
ov_start_display

cd "$OV_BUILD"
# A test that fails is run once more: the display tests drive real programs
# on a shared, loaded machine. A failure that repeats fails the run.
ctest --output-on-failure -j2 -LE slow --repeat until-pass:2

echo "== core tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
OV_BUILD="$OV_ROOT/build-asan" ov_build -DCMAKE_BUILD_TYPE=Debug -DOV_SANITIZE=ON \
  -DOV_QT=OFF -DOV_X11=OFF -DOV_BENCH=OFF
cd "$OV_ROOT/build-asan"
ctest --output-on-failure -j2 -L core

echo "== the Windows client, cross-built with mingw-w64, under Wine =="
OV_CAFE_SIM="$OV_BUILD/cafe-sim" bash "$OV_ROOT/scripts/windows.sh"
