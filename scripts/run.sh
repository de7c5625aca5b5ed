#!/usr/bin/env bash
# Installs what is missing, builds, and starts Vesk. With no arguments Vesk runs on
# the embedded default server directory (SQLite tables, created on first run).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" Vesk VeskAdm
build=${VESK_BUILD_DIR:-$here/build}
exec "$build/bin/Vesk" "$@"
