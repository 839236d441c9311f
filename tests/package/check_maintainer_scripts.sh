#!/usr/bin/env bash
# Runs the package's maintainer scripts, as dpkg would call them, against a driver list of their
# own: DPKG_ROOT points them at a scratch root, so the system's /etc/odbcinst.ini is never
# touched. The real odbcinst does the registering.
# Usage: check_maintainer_scripts.sh PACKAGE_FOLDER PROJECT_VERSION
set -uo pipefail
folder=$1
version=$2
source "${0%/*}/requiretools.sh"
require_tools dpkg dpkg-deb odbcinst
freetds=$(dpkg -L tdsodbc 2>/dev/null | grep -m1 '/libtdsodbc\.so$')
if [ -z "$freetds" ]; then
  echo "SKIP: tdsodbc is not installed"
  exit 77
fi
deb="$folder/velquor_${version}_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
  echo "FAIL: no $deb (made by the package_build test)"
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -e "$deb" "$scratch/control"
other=/opt/other-vendor/lib/libsqlserver-odbc.so
failures=0

# Driver lists a root starts with.
write_list() {
  local list="$1/etc/odbcinst.ini"
  mkdir -p "$1/etc"
  case $2 in
    missing) ;;
    unrelated) printf '[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=libsqlite3odbc.so\nUsageCount=1\n' >"$list" ;;
    other) printf '[SQLite3]\nDriver=libsqlite3odbc.so\nUsageCount=1\n\n[SQL Server]\nDescription=Another vendor\nDriver=%s\nUsageCount=1\n' "$other" >"$list" ;;
  esac
}

# One step: a maintainer script with its argument, or what an administrator might do meanwhile.
run_step() {
  local root=$1 step=$2
  case $step in
    repoint) sed -i "s|^Driver=.*libtdsodbc.so$|Driver=$other|" "$root/etc/odbcinst.ini" ;;
    share) printf '[SQL Server]\nDriver=%s\n' "$freetds" | ODBCSYSINI="$root/etc" odbcinst -i -d -r >/dev/null ;;
    *) DPKG_ROOT=$root ODBCSYSINI=/nonexistent "$scratch/control/${step%%:*}" "${step#*:}" ;;
  esac
}

query() { ODBCSYSINI="$1/etc" odbcinst -q -d -n "SQL Server" 2>/dev/null | sed -n "s/^$2=//p"; }

# scenario | list before | steps | "SQL Server" driver after (- for none) | usage count | package's record kept
while IFS='|' read -r scenario before steps driver usage record; do
  root="$scratch/$scenario"
  write_list "$root" "$before"
  [ -f "$root/etc/odbcinst.ini" ] && cp "$root/etc/odbcinst.ini" "$root/list-before"
  step_failed=
  for step in $steps; do
    run_step "$root" "$step" || step_failed=$step
  done
  expected_driver=${driver/FREETDS/$freetds}
  expected_driver=${expected_driver/OTHER/$other}
  actual_driver=$(query "$root" Driver)
  actual_usage=$(query "$root" UsageCount)
  problems=()
  [ -z "$step_failed" ] || problems+=("step $step_failed failed")
  if [ "$expected_driver" = - ]; then
    [ -z "$actual_driver" ] || problems+=("still registered: $actual_driver")
  else
    [ "$actual_driver" = "$expected_driver" ] || problems+=("driver '$actual_driver', expected '$expected_driver'")
    [ "$actual_usage" = "$usage" ] || problems+=("usage count '$actual_usage', expected '$usage'")
  fi
  if [ "$record" = yes ]; then
    [ -f "$root/var/lib/velquor/registered-odbc-driver" ] || problems+=("no record of the registration")
  elif [ -e "$root/var/lib/velquor" ]; then
    problems+=("var/lib/velquor left behind")
  fi
  if [ "$before" != missing ] && [ "$(ODBCSYSINI="$root/etc" odbcinst -q -d -n SQLite3 | sed -n 's/^Driver=//p')" != libsqlite3odbc.so ]; then
    problems+=("the unrelated SQLite3 entry changed")
  fi
  if [ "$before" = other ] && ! cmp -s "$root/list-before" "$root/etc/odbcinst.ini"; then
    problems+=("the driver list that had a \"SQL Server\" entry was rewritten")
  fi
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok: $scenario"
  else
    echo "FAIL: $scenario: ${problems[*]}"
    cat "$root/etc/odbcinst.ini" 2>/dev/null
    failures=$((failures + 1))
  fi
done <<'SCENARIOS'
install|unrelated|postinst:configure|FREETDS|1|yes
install twice|unrelated|postinst:configure postinst:configure|FREETDS|1|yes
install without a driver list|missing|postinst:configure|FREETDS|1|yes
upgrade|unrelated|postinst:configure prerm:upgrade postrm:upgrade postinst:configure|FREETDS|1|yes
remove|unrelated|postinst:configure prerm:remove postrm:remove|-|-|no
purge|unrelated|postinst:configure prerm:remove postrm:remove postrm:purge|-|-|no
removal aborted|unrelated|postinst:configure prerm:remove postinst:abort-remove|FREETDS|1|yes
install beside another driver|other|postinst:configure|OTHER|1|no
remove beside another driver|other|postinst:configure prerm:remove postrm:remove postrm:purge|OTHER|1|no
remove after the administrator repointed it|unrelated|postinst:configure repoint prerm:remove postrm:remove|OTHER|1|no
remove after someone else registered it too|unrelated|postinst:configure share prerm:remove postrm:remove|FREETDS|1|no
SCENARIOS

for script in postinst prerm postrm; do
  if DPKG_ROOT="$scratch/unknown" "$scratch/control/$script" no-such-action 2>/dev/null; then
    echo "FAIL: $script accepts an unknown action"
    failures=$((failures + 1))
  fi
done

exit $((failures > 0))
