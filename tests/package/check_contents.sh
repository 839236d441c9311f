#!/usr/bin/env bash
# Checks the Debian package made by build_package.sh: its control fields (dpkg-deb -f, -I), the
# dependencies, the files and their modes (dpkg-deb -c), and that the files it holds work
# together: the command runs from the unpacked tree, the desktop entry, icon, metainfo and
# manual page name each other correctly.
# Usage: check_contents.sh PACKAGE_FOLDER PROJECT_VERSION
set -uo pipefail
folder=$1
version=$2
source "${0%/*}/requiretools.sh"
require_tools dpkg dpkg-deb readelf
arch=$(dpkg --print-architecture)
deb="$folder/velquor_${version}_${arch}.deb"
if [ ! -f "$deb" ]; then
  echo "FAIL: no $deb (made by the package_build test)"
  ls "$folder" 2>&1
  exit 1
fi
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

dpkg-deb -I "$deb" || fail "dpkg-deb -I cannot read the package"

# Control fields with one right value.
while IFS='|' read -r name expected; do
  actual=$(dpkg-deb -f "$deb" "$name")
  [ "$actual" = "$expected" ] || fail "$name is '$actual', expected '$expected'"
done <<FIELDS
Package|velquor
Version|$version
Architecture|$arch
Section|database
Priority|optional
FIELDS
# Control fields that only have to be well formed.
while IFS='|' read -r name pattern; do
  actual=$(dpkg-deb -f "$deb" "$name")
  grep -Eq "$pattern" <<<"$actual" || fail "$name is '$actual', which does not match $pattern"
done <<FIELDS
Maintainer|^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$
Homepage|^https?://
Installed-Size|^[0-9]+$
Description|^[a-z].{0,78}$
FIELDS
description_lines=$(dpkg-deb -f "$deb" Description | wc -l)
[ "$description_lines" -gt 2 ] || fail "the description has no extended text"

# Depends: the packages named by the project, and the linked libraries' packages as found by
# dpkg-shlibdeps, which gives each a minimum version.
depends=$(dpkg-deb -f "$deb" Depends)
entries=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ *$//')
while IFS='|' read -r package versioned; do
  entry=$(grep -E "^$package( |$)" <<<"$entries")
  if [ -z "$entry" ]; then
    fail "Depends lacks $package: $depends"
  elif [ "$versioned" = yes ] && ! grep -Eq "^$package \(>= [^)]+\)$" <<<"$entry"; then
    fail "Depends names $package without the minimum version dpkg-shlibdeps gives: '$entry'"
  fi
done <<PACKAGES
tdsodbc|no
libqt6sql6-odbc|no
odbcinst|no
libqt6core6|yes
libqt6gui6|yes
libqt6widgets6|yes
libqt6sql6|yes
libodbc2|yes
libc6|yes
libstdc\+\+6|yes
PACKAGES

# Recommends: the font the windows are laid out for, and what keeps the password in a keyring.
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in fonts-liberation2 libsecret-1-0 gnome-keyring; do
  tr ',' '\n' <<<"$recommends" | sed 's/^ *//; s/ *$//' | grep -qx "$package" || fail "Recommends lacks $package: $recommends"
done

# Files: each with its type and mode, all owned by root.
listing=$(dpkg-deb -c "$deb")
while IFS='|' read -r mode path; do
  line=$(awk -v p="$path" '{ name = $6; for (i = 7; i <= NF; i++) name = name " " $i } name == p' <<<"$listing")
  if [ -z "$line" ]; then
    fail "the package lacks $path"
  elif [ "$(awk '{ print $1 }' <<<"$line")" != "$mode" ]; then
    fail "$path has mode $(awk '{ print $1 }' <<<"$line"), expected $mode"
  fi
done <<FILES
lrwxrwxrwx|./usr/bin/velquor -> ../lib/velquor/velquor
-rwxr-xr-x|./usr/lib/velquor/velquor
-rw-r--r--|./usr/lib/velquor/HAND-M.CUR
-rw-r--r--|./usr/lib/velquor/Splash/velquor-splash.png
-rw-r--r--|./usr/lib/velquor/local-connection-example.jpg
-rw-r--r--|./usr/share/applications/velquor.desktop
-rw-r--r--|./usr/share/icons/hicolor/64x64/apps/velquor.png
-rw-r--r--|./usr/share/metainfo/example.tavrenix.velquor.metainfo.xml
-rw-r--r--|./usr/share/man/man1/velquor.1.gz
-rw-r--r--|./usr/share/doc/velquor/copyright
-rw-r--r--|./usr/share/doc/velquor/changelog.gz
FILES
awk '$2 != "root/root" { print "FAIL: not owned by root: " $0 }' <<<"$listing" | grep . && failures=$((failures + 1))
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print "FAIL: directory mode: " $0 }' <<<"$listing" | grep . && failures=$((failures + 1))
awk '$6 !~ /^\.\/usr\// && $6 != "./" && $6 != "./usr/" { print "FAIL: outside /usr: " $0 }' <<<"$listing" | grep . && failures=$((failures + 1))
grep -F './usr/local' <<<"$listing" && fail "files under /usr/local"

# Maintainer scripts: present and executable.
control=$(mktemp -d)
unpacked=$(mktemp -d)
trap 'rm -rf "$control" "$unpacked"' EXIT
dpkg-deb -e "$deb" "$control"
for script in postinst prerm postrm; do
  [ -x "$control/$script" ] || fail "maintainer script $script missing or not executable"
  sh -n "$control/$script" || fail "maintainer script $script is not valid sh"
done

# The unpacked files.
dpkg-deb -x "$deb" "$unpacked"
shown=$(env -u DISPLAY -u WAYLAND_DISPLAY "$unpacked/usr/bin/velquor" --version 2>&1)
[ "$shown" = "Velquor $version" ] || fail "usr/bin/velquor --version printed '$shown'"
if readelf -S "$unpacked/usr/lib/velquor/velquor" | grep -Eq '\.(symtab|debug_info|comment)'; then
  fail "the program keeps symbols, debug information or the .comment section"
fi

desktop="$unpacked/usr/share/applications/velquor.desktop"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -e "$unpacked/usr/bin/${exec_line%% *}" ] || fail "the desktop entry runs '$exec_line', which is not in usr/bin"
[ -n "$(find "$unpacked/usr/share/icons/hicolor" -name "$icon.png")" ] || fail "no icon '$icon' for the desktop entry"

metainfo="$unpacked/usr/share/metainfo/example.tavrenix.velquor.metainfo.xml"
metainfo_value() { sed -n "s|.*<$1[^>]*>\\([^<]*\\)</$1>.*|\\1|p" "$metainfo" | head -n1; }
[ "$(metainfo_value id)" = example.tavrenix.velquor ] || fail "metainfo id '$(metainfo_value id)' is not its file name"
launchable=$(metainfo_value launchable)
[ -f "$unpacked/usr/share/applications/$launchable" ] || fail "metainfo launches '$launchable', which is not in the package"
[ -n "$(metainfo_value summary)" ] || fail "metainfo has no summary"
grep -q '<description>' "$metainfo" || fail "metainfo has no description"
grep -Eq '<image>https?://[^<]+</image>' "$metainfo" || fail "metainfo has no screenshot"
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"" "$metainfo" \
  || fail "metainfo has no dated release $version"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli finds the metainfo invalid"
else
  echo "note: appstreamcli is not installed; the metainfo was not validated by it"
fi

manual="$unpacked/usr/share/man/man1/velquor.1.gz"
gzip -t "$manual" || fail "the manual page is not a valid gzip file"
zcat "$manual" | grep -q "^\.TH VELQUOR 1 .*\"Velquor $version\"" || fail "the manual page does not name velquor(1) $version"
for option in '\-\-version' '\-\-help'; do
  zcat "$manual" | grep -qF -- "$option" || fail "the manual page does not describe ${option//\\/}"
done
zcat "$unpacked/usr/share/doc/velquor/changelog.gz" | head -n1 | grep -q "^velquor ($version) " \
  || fail "the changelog's last entry is not $version"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "ok: $deb"
