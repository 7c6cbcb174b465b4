#!/bin/sh
# The installation and the package, as a user and a packager meet them. Called by
# `make test-install` with the make to use, after the build.
# - the build configures without the test libraries;
# - make install (cmake --install of the build) into a scratch DESTDIR and PREFIX lays out
#   exactly the listed files, with the modes they need, and runs where PATH has neither
#   apt-get nor dpkg-query;
# - the installed binary runs, and the installed guide checks clean, its program link runnable;
# - make deb gives a package whose contents are those files under /usr and whose Depends names
#   the package of every library the program loads, those it opens by name included;
# - make uninstall removes every file again.
set -eu
make_command=${1:-make}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
destdir=$scratch/root
fail() { echo "install test: $*"; exit 1; }

# Configuring without the tests asks for none of their libraries.
cmake -S . -B "$scratch/build" -DQV_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; fail "configuring without the tests failed"; }
! grep -qi vterm "$scratch/build/CMakeCache.txt" || fail "configuring without the tests looked for libvterm"

# A PATH of every command of this one except the package tools.
mkdir "$scratch/bin"
old_ifs=$IFS; IFS=:
for directory in $PATH; do
  [ -d "$directory" ] || continue
  for command in "$directory"/*; do
    name=${command##*/}
    case $name in apt-get|dpkg-query) continue ;; esac
    [ -x "$command" ] && [ ! -e "$scratch/bin/$name" ] && ln -s "$command" "$scratch/bin/$name"
  done
done
IFS=$old_ifs
PATH=$scratch/bin $make_command --no-print-directory install DESTDIR="$destdir" PREFIX=/opt/qv \
  >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "make install failed without apt-get and dpkg-query"; }

expected='/opt/qv/bin/quorvane 755
/opt/qv/bin/quorvane-pcx-to-ppm 755
/opt/qv/share/man/man1/quorvane-pcx-to-ppm.1 644
/opt/qv/share/man/man1/quorvane.1 644
/opt/qv/share/quorvane/examples/GUIDE.ETF 644
/opt/qv/share/quorvane/examples/GUIDE.QVF 644
/opt/qv/share/quorvane/examples/GUIDE.TXT 644
/opt/qv/share/quorvane/examples/HELLO.BAT 755
/opt/qv/share/quorvane/examples/KEYS.ETF 644
/opt/qv/share/quorvane/examples/KEYS.QVF 644
/opt/qv/share/quorvane/examples/KEYS.TXT 644
/opt/qv/share/quorvane/examples/MAP.PCX 644'
installed=$(cd "$destdir" && find . -type f -printf '%p %m\n' | sed 's/^\.//' | LC_ALL=C sort)
[ "$installed" = "$expected" ] ||
  fail "install laid out:
$installed
instead of:
$expected"

bin=$destdir/opt/qv/bin
guide=$destdir/opt/qv/share/quorvane/examples
version=$("$bin/quorvane" --version | head -n 1)
[ "$version" = "Quorvane Generator 6.0" ] || fail "installed --version: $version"
check=$(cd "$guide" && "$bin/quorvane" --check GUIDE 2>&1) || fail "the installed guide does not check clean: $check"
# The guide's program link, run as the link runs it (the first word as a file of the directory).
greeting=$(cd "$guide" && echo | /bin/sh -c ./HELLO.BAT) || fail "HELLO.BAT cannot be run"
case $greeting in *"Hello from HELLO.BAT"*) ;; *) fail "HELLO.BAT said: $greeting" ;; esac
"$bin/quorvane-pcx-to-ppm" "$guide/MAP.PCX" "$scratch/map.ppm" || fail "quorvane-pcx-to-ppm failed"

$make_command --no-print-directory uninstall DESTDIR="$destdir" PREFIX=/opt/qv >/dev/null
left=$(cd "$destdir" && find . -type f)
[ -z "$left" ] || fail "uninstall left: $left"
[ ! -e "$destdir/opt/qv/share/quorvane" ] || fail "uninstall left share/quorvane"

# The package: the files of an installation under /usr, and their libraries in Depends.
$make_command --no-print-directory deb >"$scratch/deb.log" 2>&1 || { cat "$scratch/deb.log"; fail "make deb failed"; }
package=$(ls build/quorvane_*.deb)
$make_command --no-print-directory install DESTDIR="$scratch/usr" PREFIX=/usr >/dev/null
want=$(cd "$scratch/usr" && find . -type f | LC_ALL=C sort)
got=$(dpkg-deb --fsys-tarfile "$package" | tar -t | grep -v '/$' | LC_ALL=C sort)
[ "$got" = "$want" ] || fail "the package holds:
$got
instead of:
$want"
depends=$(dpkg-deb -f "$package" Depends)
mkdir "$scratch/contents"
dpkg-deb -x "$package" "$scratch/contents"
for program in "$scratch/contents/usr/bin/"*; do
  # What the dynamic linker loads, and every library name in the program's bytes: those it
  # opens by name (dlopen). Not `strings`: the linker merges a name into the end of a longer
  # text that holds it.
  libraries=$( (readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
    grep -aoE 'lib[A-Za-z0-9_+-]*\.so\.[0-9]+' "$program") | sort -u)
  for library in $libraries; do
    path=$(/sbin/ldconfig -p | awk -v l="$library" '$1 == l { print $NF; exit }')
    [ -n "$path" ] || fail "${program##*/} loads $library, which is not installed here"
    # dpkg knows a file by the name it was unpacked under: /lib or /usr/lib (merged /usr).
    real=$(readlink -f "$path")
    owner=$( (dpkg -S "$path" || dpkg -S "$real" || dpkg -S "${real#/usr}" || dpkg -S "/usr$real") \
      2>/dev/null | head -n 1 | cut -d: -f1)
    [ -n "$owner" ] || fail "no package holds $library"
    case ", $depends," in
      *", $owner "*|*", $owner,"*) ;;
      *) fail "${program##*/} loads $library of $owner, but Depends is: $depends" ;;
    esac
  done
done
case $depends in *libchafa*) ;; *) fail "Depends lacks libchafa: $depends" ;; esac
case $depends in *libpng*) ;; *) fail "Depends lacks libpng: $depends" ;; esac
echo "install test passed"
