#!/bin/sh
# make install DESTDIR=<scratch> lays out exactly the listed files, the installed binary runs,
# and make uninstall removes them again. Called by `make test-install` with the make to use.
set -eu
make_command=${1:-make}
destdir=$(mktemp -d)
trap 'rm -rf "$destdir"' EXIT

$make_command --no-print-directory install DESTDIR="$destdir" PREFIX=/opt/qv >/dev/null

expected='/opt/qv/bin/pcx_to_ppm
/opt/qv/bin/quorvane
/opt/qv/share/man/man1/quorvane.1
/opt/qv/share/quorvane/examples/GUIDE.ETF
/opt/qv/share/quorvane/examples/GUIDE.QVF
/opt/qv/share/quorvane/examples/GUIDE.TXT
/opt/qv/share/quorvane/examples/HELLO.BAT
/opt/qv/share/quorvane/examples/KEYS.ETF
/opt/qv/share/quorvane/examples/KEYS.QVF
/opt/qv/share/quorvane/examples/KEYS.TXT
/opt/qv/share/quorvane/examples/MAP.PCX'
installed=$(cd "$destdir" && find . -type f | sed 's/^\.//' | LC_ALL=C sort)
if [ "$installed" != "$expected" ]; then
  echo "install laid out:"; echo "$installed"; echo "instead of:"; echo "$expected"; exit 1
fi

version=$("$destdir/opt/qv/bin/quorvane" --version)
[ "$version" = "Quorvane Generator 6.0" ] || { echo "installed --version: $version"; exit 1; }
(cd "$destdir/opt/qv/share/quorvane/examples" && "$destdir/opt/qv/bin/quorvane" --check GUIDE) ||
  { echo "the installed guide does not check clean"; exit 1; }

$make_command --no-print-directory uninstall DESTDIR="$destdir" PREFIX=/opt/qv >/dev/null
left=$(cd "$destdir" && find . -type f)
[ -z "$left" ] || { echo "uninstall left:"; echo "$left"; exit 1; }
[ ! -e "$destdir/opt/qv/share/quorvane" ] || { echo "uninstall left share/quorvane"; exit 1; }
echo "install test passed"
