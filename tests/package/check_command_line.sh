#!/usr/bin/env bash
# The options the program answers before it opens a window: the right text, exit status 0, and
# no display needed (the display variables are removed, so starting the windows would fail).
# Usage: check_command_line.sh VELQUOR_EXECUTABLE PROJECT_VERSION
set -uo pipefail
velquor=$1
version=$2
usage='Usage: velquor [--version | --help] [Qt options]'
failures=0

# arguments ; first line of the output ; whether that line is all of it
while IFS=';' read -r arguments first only; do
  # shellcheck disable=SC2086  # the arguments column is split into words on purpose
  output=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 20 "$velquor" $arguments 2>&1)
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "FAIL: velquor $arguments ended with status $status: $output"
    failures=$((failures + 1))
  elif [ "$(head -n1 <<<"$output")" != "$first" ]; then
    echo "FAIL: velquor $arguments printed '$(head -n1 <<<"$output")', expected '$first'"
    failures=$((failures + 1))
  elif [ "$only" = yes ] && [ "$output" != "$first" ]; then
    echo "FAIL: velquor $arguments printed more than '$first': $output"
    failures=$((failures + 1))
  elif [ "$only" = no ] && ! grep -q -- '--version' <<<"$(tail -n +2 <<<"$output")"; then
    echo "FAIL: velquor $arguments does not describe --version: $output"
    failures=$((failures + 1))
  else
    echo "ok: velquor $arguments"
  fi
done <<CASES
--version;Velquor $version;yes
--help;$usage;no
-h;$usage;no
-platform offscreen --version;Velquor $version;yes
-style fusion --help;$usage;no
CASES

exit $((failures > 0))
