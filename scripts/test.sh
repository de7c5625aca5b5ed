#!/usr/bin/env bash
# Installs what is missing, builds, starts the test servers on loopback and runs the whole test suite.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
build=${VESK_BUILD_DIR:-$here/build}

servers=$(mktemp -d /tmp/vesk-servers-XXXXXX)
chmod 755 "$servers"
cleanup() { "$here/scripts/pg-server.sh" stop "$servers/pg" || true; rm -rf "$servers"; }
trap cleanup EXIT
eval "$("$here/scripts/pg-server.sh" start "$servers/pg")"

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
