#!/usr/bin/env bash
# Lintian on the package made by build_package.sh: no errors and no warnings.
# Usage: check_lintian.sh PACKAGE_FOLDER PROJECT_VERSION
set -uo pipefail
folder=$1
version=$2
source "${0%/*}/requiretools.sh"
require_tools lintian
deb="$folder/velquor_${version}_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
  echo "FAIL: no $deb (made by the package_build test)"
  exit 1
fi
lintian --fail-on error,warning --display-info "$deb"
