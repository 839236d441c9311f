#!/usr/bin/env bash
# Photographs the connection window filled in for a local SQL Server Express connection, for the
# connection help's example picture. Needs Xvfb and ImageMagick.
# Usage: make_local_connection_example.sh PATH/TO/velquor OUTPUT.jpg
set -euo pipefail
program=$1
output=$2
work=$(mktemp -d)
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

# A settings folder of its own, an empty program folder (no splash) and an empty driver list
# (the automatic connection fails at once and the window stays up).
mkdir -p "$work/config/Tavrenix" "$work/program" "$work/odbc"
cat >"$work/config/Tavrenix/Velquor.ini" <<'INI'
[Velquor]
MSServer=localhost\\SQLEXPRESS
MSPort=1433
MSUser=sa
MSPassword=example1
MSDatabase=SalesDemo
Local%20Connection=1
INI
export XDG_CONFIG_HOME="$work/config" VELQUOR_PROGRAM_DIR="$work/program"
export ODBCSYSINI="$work/odbc" ODBCINSTINI=odbcinst.ini
touch "$work/odbc/odbcinst.ini" "$work/odbc/odbc.ini"

display=${VELQUOR_SHOT_DISPLAY:-:57}
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY=$display
"$program" >/dev/null 2>&1 &
app=$!
for _ in $(seq 50); do
  xwininfo -name Velquor >/dev/null 2>&1 && break
  sleep 0.2
done
sleep 1
geometry=$(xwininfo -name Velquor | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
  /Width:/{w=$2} /Height:/{h=$2} END{printf "%dx%d+%d+%d", w, h, x, y}')
import -window root "$work/screen.png"
convert "$work/screen.png" -crop "$geometry" +repage -bordercolor "#7a7a7a" -border 1 -type TrueColor -quality 92 "$output"
