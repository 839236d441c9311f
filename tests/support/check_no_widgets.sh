#!/usr/bin/env bash
# Fails when one of the given executables links Qt Widgets: the case rules, the data layer, the
# change engine and the benchmark must run without a window system.
set -euo pipefail
status=0
for binary in "$@"; do
  if readelf -d "$binary" | grep -q 'NEEDED.*libQt6Widgets'; then
    echo "links Qt Widgets: $binary"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "none of $# executables links Qt Widgets"
exit "$status"
