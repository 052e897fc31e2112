#!/usr/bin/env bash
# Installs what is missing, builds and starts the client.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ov_install_packages
ov_build
if [ ! -x "$OV_BUILD/ovclient" ]; then
  echo "The client program is not part of this build yet; the build and tests are ready." >&2
  exit 1
fi
ov_start_display
exec "$OV_BUILD/ovclient"
