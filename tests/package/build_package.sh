#!/usr/bin/env bash
# Makes the Debian package from an already built tree with CPack, into OUTPUT_FOLDER (emptied
# first). Usage: build_package.sh BUILD_FOLDER OUTPUT_FOLDER
set -euo pipefail
build=$1
output=$2
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup installs dpkg-dev)"
    exit 77
  fi
done
rm -rf "$output"
mkdir -p "$output"
umask 022
cd "$build"
cpack --config CPackConfig.cmake -B "$output"
ls "$output"/velquor_*.deb
