#!/usr/bin/env bash
# Draws the splash picture (480x270) from the application icon. Usage: make_splash.sh OUTPUT.png
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
convert -size 480x270 gradient:'#1f4e8c'-'#2d6fc0' \
  -fill white -draw 'roundrectangle 40,74 120,154 12,12' \
  "$here/../velquor.png" -geometry +48+82 -composite \
  -font DejaVu-Sans-Bold -pointsize 52 -fill white -annotate +142+130 'Velquor' \
  -font DejaVu-Sans -pointsize 17 -fill '#dce8f7' -annotate +144+160 'change the letter case of a column' \
  -fill '#ffffff60' -draw 'rectangle 40,204 440,204' \
  -font DejaVu-Sans -pointsize 12 -fill '#dce8f7' -annotate +40+230 'UPPER CASE  ·  lower case  ·  Proper Case  ·  Sentence case' \
  -font DejaVu-Sans -pointsize 11 -fill '#b9cde9' -annotate +40+252 'Tavrenix' \
  -strip "PNG24:$1"
