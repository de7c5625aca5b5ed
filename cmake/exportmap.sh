#!/bin/sh
# exportmap.sh MAP NM OBJECTS...: writes the version script of libvesk, which exports the
# names the programs' objects leave undefined (those the library does not define are
# ignored by the linker) and keeps every other name inside the library.
set -e
map=$1
nm=$2
shift 2
{
  echo "{"
  echo "  global:"
  "$nm" -u --just-symbols "$@" | grep -v ':$' | grep . | LC_ALL=C sort -u | sed 's/^/    /; s/$/;/'
  echo "  local: *;"
  echo "};"
} > "$map.tmp"
mv "$map.tmp" "$map"
