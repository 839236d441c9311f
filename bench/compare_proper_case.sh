#!/bin/bash
# Share of the Proper rows of the Smart capitals data file that other tools write exactly:
# PostgreSQL's initcap (a throw-away cluster on 127.0.0.1:5499), Perl's Lingua::EN::NameCase,
# and Excel's PROPER. Excel is not available here, so PROPER is its documented rule written
# out below: the first letter and every letter after a character that is not a letter become
# capitals, every other letter small. Run by hand (as root or as a user who can run initdb);
# needs postgresql-15 and liblingua-en-namecase-perl.
#
#   bench/compare_proper_case.sh [data file]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
data=${1:-$here/../tests/casing/data/smartcase.tsv}
pgbin=${PGBIN:-/usr/lib/postgresql/15/bin}
port=5499

work=$(mktemp -d /tmp/velquor-proper.XXXXXX)
rows=$work/proper.tsv
# Line, input, expected of the Proper rows, still escaped as in the file (\n, \t, \\), which is
# also how COPY reads text.
awk -F'\t' '!/^#/ && $1 == "proper" { print NR "\t" $2 "\t" $3 }' "$data" > "$rows"
total=$(wc -l < "$rows")

share() { # name, exact
  awk -v name="$1" -v exact="$2" -v total="$total" \
    'BEGIN { printf "%-24s %4d of %d  %5.1f%%\n", name, exact, total, 100 * exact / total }'
}

# --- PostgreSQL initcap -------------------------------------------------------------------
as_pg=()
if [ "$(id -u)" = 0 ]; then
  as_pg=(runuser -u postgres --)
  chown postgres "$work"
fi
cluster=$work/cluster
stop_cluster() {
  "${as_pg[@]}" "$pgbin/pg_ctl" -D "$cluster" -m immediate stop > /dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop_cluster EXIT
"${as_pg[@]}" "$pgbin/initdb" -D "$cluster" -E UTF8 --locale=C.UTF-8 -A trust > "$work/initdb.log" 2>&1
"${as_pg[@]}" "$pgbin/pg_ctl" -D "$cluster" -l "$work/server.log" -w \
  -o "-p $port -c listen_addresses=127.0.0.1 -k $work" start > /dev/null
psql=("${as_pg[@]}" "$pgbin/psql" -X -q -t -A -h 127.0.0.1 -p "$port" -d postgres -v ON_ERROR_STOP=1)
"${psql[@]}" -c "create table proper_rows (line int, input text, expected text)"
"${psql[@]}" -c "\\copy proper_rows from stdin" < "$rows"
initcap=$("${psql[@]}" -c "select count(*) from proper_rows where initcap(input) = expected")

# --- Excel's PROPER (its documented rule) and Lingua::EN::NameCase --------------------------
perl_rows() { # the Perl code that reads one row into $input and $expected
  cat <<'PERL'
use strict; use warnings; use utf8;
binmode STDIN, ':encoding(UTF-8)';
sub unescape { my $t = shift; $t =~ s/\\(.)/$1 eq 'n' ? "\n" : $1 eq 't' ? "\t" : $1/ge; return $t; }
my $exact = 0;
while (my $line = <STDIN>) {
    chomp $line;
    my (undef, $input, $expected) = split /\t/, $line, -1;
    ($input, $expected) = (unescape($input), unescape($expected));
PERL
}
proper=$(perl -e "$(perl_rows)"'
    my $out = ""; my $after_letter = 0;
    for my $c (split //, $input) {
        my $mapped = $after_letter ? lc $c : uc $c;
        $out .= length($mapped) == 1 ? $mapped : $c;
        $after_letter = $c =~ /\p{L}/;
    }
    $exact++ if $out eq $expected;
}
print $exact;' < "$rows")
namecase=$(perl -MLingua::EN::NameCase=nc -e "$(perl_rows)"'
    $exact++ if nc($input) eq $expected;
}
print $exact;' < "$rows")

echo "Proper rows of $data written exactly:"
share "PostgreSQL initcap" "$initcap"
share "Excel PROPER (its rule)" "$proper"
share "Lingua::EN::NameCase" "$namecase"
