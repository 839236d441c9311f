# Sourced by the package tests: skips the test (CTest's skip code 77) unless every named tool is
# on the PATH. Usage: require_tools TOOL...
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed (scripts/setup installs the packaging tools)"
      exit 77
    fi
  done
}
