#!/usr/bin/env bash
# Makes the Debian package from an already built tree with CPack, into OUTPUT_FOLDER (emptied
# first). Usage: build_package.sh BUILD_FOLDER OUTPUT_FOLDER
set -euo pipefail
build=$1
output=$2
source "${0%/*}/requiretools.sh"
require_tools cpack dpkg-deb dpkg-shlibdeps
rm -rf "$output"
mkdir -p "$output"
umask 022
cd "$build"
cpack --config CPackConfig.cmake -B "$output"
ls "$output"/velquor_*.deb
