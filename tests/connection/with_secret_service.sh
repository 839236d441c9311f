#!/usr/bin/env bash
# Runs a test inside a D-Bus session of its own with GNOME Keyring's Secret Service, started
# with a login keyring it unlocks, in a home folder of its own. Exits 77 (reported as skipped)
# when the tools are not installed.
set -euo pipefail
for tool in dbus-run-session gnome-keyring-daemon gdbus secret-tool; do
  command -v "$tool" >/dev/null || { echo "with_secret_service: $tool is not installed" >&2; exit 77; }
done
if [ "${1:-}" != "--inside" ]; then
  exec dbus-run-session -- "$0" --inside "$@"
fi
shift
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
export VELQUOR_KEYRING_PASSWORD=velquor-test-keyring
printf '%s' "$VELQUOR_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
"$@"
