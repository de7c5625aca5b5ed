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

# The desktop entries and the AppStream metainfo pass the Debian validators (the package
# test checks them again as installed).
desktop-file-validate "$here"/dist/*.desktop
appstreamcli validate --no-net "$here"/dist/*.metainfo.xml

export QT_QPA_PLATFORM=offscreen
# Every test program runs its tests in a shuffled order, so a test that leaks program-wide
# state into the next fails; the seed is printed so a failing order can be run again
# (VESK_TEST_SEED=<seed> scripts/test.sh).
seed=${VESK_TEST_SEED:-$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))}
export GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$seed
echo "Test order seed: $seed (VESK_TEST_SEED=$seed scripts/test.sh runs this order again)"
jobs=$(nproc)
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
