#!/usr/bin/env bash
# The checks of a package that cpack made, the Debian package or the
# Windows zip, each run as a CTest test (cmake/package_tests.cmake). None
# installs anything on this machine: the package is unpacked in a scratch
# folder (dpkg-deb -x, cmake -E tar), its program run there on its example,
# and an installation is tried with dpkg under a scratch root that has a
# package database of its own.
#
# Usage: package-checks.sh CHECK [RUNNER...]
# RUNNER is the command that runs a Windows program (Wine), for the check
# "example" of the zip. The environment names the rest:
#   PACKAGE  the .deb or the .zip that cpack made
#   SOURCE   the source tree: examples/ and the presets
#   WORK     the checks' scratch folder; each check has a folder of its own
#            in it, and "unpack" remakes the unpacked package there
#   VERSION  the project's version
#   PRESET   the configure preset of the build, for the second one
#   OBJCOPY  objcopy for Windows programs, for the check "resources"
set -euo pipefail

check=$1
shift

fail() {
  echo "$check: $*" >&2
  exit 1
}

# Where the unpacked package holds its program and its example.
unpacked=$WORK/unpacked
case $PACKAGE in
  *.deb)
    root=$unpacked
    program=$root/usr/bin/brindle4
    examples=$root/usr/share/doc/brindle4/examples
    ;;
  *.zip)
    root=$unpacked/$(basename "$PACKAGE" .zip)
    program=$root/brindle4.exe
    examples=$root/examples
    ;;
  *) fail "$PACKAGE is neither a .deb nor a .zip" ;;
esac

# A folder of its own for the check $1, empty.
fresh() {
  rm -rf "${WORK:?}/$1"
  mkdir -p "$WORK/$1"
  echo "$WORK/$1"
}

# The files under the folder $1, one a line, sorted by byte.
files_under() {
  (cd "$1" && find . -type f -printf '%P\n' | LC_ALL=C sort)
}

# The files that the example folder of the package must hold: those of
# examples/.
example_files() {
  files_under "$SOURCE/examples" | sed "s|^|$1|"
}

# The package's files are the list on standard input, and its example is
# the same bytes as examples/ (CR LF kept, nothing compressed).
holds_exactly() {
  local expected found
  expected=$(LC_ALL=C sort)
  found=$(files_under "$unpacked")
  [ "$found" = "$expected" ] ||
    fail "$PACKAGE holds"$'\n'"$found"$'\n'"and not"$'\n'"$expected"
  local name
  while IFS= read -r name; do
    cmp "$SOURCE/examples/$name" "$examples/$name" ||
      fail "the package's example $name is not examples/$name"
  done < <(files_under "$SOURCE/examples")
  echo "$PACKAGE holds its $(echo "$expected" | wc -l) files, the example as in examples/"
}

# The one line that follows the line "$1" in the file $2 (a version
# resource's key and value).
value_after() {
  grep -A1 -x -- "$1" "$2" | sed -n 2p
}

# A copy of the sources (the tracked files and the new ones, without the
# build trees) in the folder $1. It has no history: its packages take the
# dates of the sources' last commit from SOURCE_DATE_EPOCH.
copy_sources() {
  mkdir -p "$1"
  git -C "$SOURCE" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    fail "$SOURCE is no git work tree, whose files to copy"
  (cd "$SOURCE" &&
    git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
      xargs -0 cp --parents -t "$1")
}

case $check in
  unpack)
    [ -f "$PACKAGE" ] || fail "there is no $PACKAGE: make it with cpack first (the workflow does)"
    rm -rf "$unpacked"
    mkdir -p "$unpacked"
    case $PACKAGE in
      *.deb) dpkg-deb --extract "$PACKAGE" "$unpacked" ;;
      *.zip) (cd "$unpacked" && cmake -E tar xf "$PACKAGE") ;;
    esac
    echo "$PACKAGE unpacked in $unpacked"
    ;;

  control)
    fields=(Package Version Architecture Maintainer Description)
    # The libraries a dynamically linked program needs; a static one needs
    # none.
    if file -L "$program" | grep -q 'dynamically linked'; then fields+=(Depends); fi
    for field in "${fields[@]}"; do
      [ -n "$(dpkg-deb --field "$PACKAGE" "$field")" ] || fail "$PACKAGE has no $field field"
    done
    [ "$(dpkg-deb --field "$PACKAGE" Package)" = brindle4 ] || fail "$PACKAGE is not named brindle4"
    [ "$(dpkg-deb --field "$PACKAGE" Version)" = "$VERSION" ] || fail "$PACKAGE is not version $VERSION"
    echo "$PACKAGE has the fields ${fields[*]}"
    ;;

  files)
    case $PACKAGE in
      *.deb)
        {
          printf '%s\n' usr/bin/brindle4 usr/share/man/man1/brindle4.1.gz \
            usr/share/doc/brindle4/copyright usr/share/doc/brindle4/changelog.gz
          example_files usr/share/doc/brindle4/examples/
        } | holds_exactly
        ;;
      *.zip)
        top=$(basename "$PACKAGE" .zip)
        {
          printf "$top/%s\n" brindle4.exe brindle4.txt LICENSE.txt
          example_files "$top/examples/"
        } | holds_exactly
        ;;
    esac
    ;;

  example)
    # A copy of the package's example, as the manual shows: the program run
    # there gives the expected load file.
    run=$(fresh example-run)
    cp "$examples"/* "$run"
    status=0
    (cd "$run" && "$@" "$program" </dev/null >console) || status=$?
    [ "$status" = 0 ] || fail "the package's program ended with status $status on its example"
    cmp "$run/load.txt" "$run/expected-load.txt" ||
      fail "the package's program wrote another load.txt than expected-load.txt"
    echo "the package's program gives expected-load.txt on its example"
    ;;

  manual)
    # The page as man shows it, and the example section's way to check a run.
    page=$root/usr/share/man/man1/brindle4.1.gz
    shown=$(fresh manual)/brindle4.1.txt
    LC_ALL=C MANPAGER=cat man -l "$page" >"$shown" 2>&1 || fail "man -l $page failed"
    grep -q '^FAILURES' "$shown" || fail "man -l shows no manual page: $(head -n 3 "$shown")"
    grep -q "brindle4 $VERSION" "$shown" || fail "the manual page is not that of version $VERSION"
    grep -q 'cp /usr/share/doc/brindle4/examples/\* ' "$shown" &&
      grep -q 'cmp load.txt expected-load.txt' "$shown" ||
      fail "the manual's examples do not copy the package's example and cmp the run"
    echo "man -l shows the manual page of version $VERSION, its example checked with cmp"
    ;;

  lintian)
    # lintian, as root, says that it would rather not run as root: that line
    # is no finding. Any tag fails, down to the informational and pedantic
    # ones (among them the hardening that Debian's build flags give).
    lintian -I --pedantic --fail-on error,warning,info,pedantic --tag-display-limit 0 "$PACKAGE"
    echo "lintian -I --pedantic finds nothing in $PACKAGE"
    ;;

  install)
    # dpkg installs the package under a scratch root whose database holds
    # nothing else (so the libraries it depends on are not known there:
    # --force-depends), lists its files, and removes it, leaving none.
    scratch=$(fresh installed)
    admin=$scratch/var/lib/dpkg
    mkdir -p "$admin/info" "$admin/updates"
    : >"$admin/status"
    dpkg_here() { dpkg --root="$scratch" --force-not-root "$@"; }
    dpkg_here --force-depends --install "$PACKAGE" 2>"$scratch/dpkg.err" ||
      fail "dpkg --root could not install $PACKAGE: $(cat "$scratch/dpkg.err")"
    [ "$(dpkg-query --admindir="$admin" -W -f='${Status}' brindle4)" = "install ok installed" ] ||
      fail "dpkg --root does not list brindle4 as installed"
    dpkg-query --admindir="$admin" -L brindle4 >"$scratch/files"
    for path in /usr/bin/brindle4 /usr/share/man/man1/brindle4.1.gz \
      /usr/share/doc/brindle4/examples/expected-load.txt; do
      grep -qx "$path" "$scratch/files" && [ -f "$scratch$path" ] || fail "dpkg --root installed no $path"
    done
    dpkg_here --remove brindle4
    while IFS= read -r path; do
      [ -d "$scratch$path" ] || [ ! -e "$scratch$path" ] || fail "$path is left after dpkg --remove"
    done <"$scratch/files"
    echo "dpkg installs $PACKAGE under a scratch root and removes it, leaving none of its files"
    ;;

  texts)
    # The zip's texts are for Notepad: CR LF line ends; brindle4.txt is the
    # Windows form of the manual, whose example is checked with fc /b.
    for text in LICENSE.txt brindle4.txt; do
      ! grep -q -v $'\r$' "$root/$text" || fail "the zip's $text has lines without CR LF"
    done
    grep -q '%ERRORLEVEL%' "$root/brindle4.txt" && ! grep -q '/dev/lp0' "$root/brindle4.txt" ||
      fail "the zip's brindle4.txt is not the Windows form of the manual"
    grep -q 'fc /b load.txt expected-load.txt' "$root/brindle4.txt" ||
      fail "the zip's brindle4.txt does not check the example's run with fc /b"
    echo "the zip's LICENSE.txt and brindle4.txt (the Windows form) have CR LF line ends"
    ;;

  resources)
    # The program's version and application manifest, read from its .rsrc
    # section (the version's strings are UTF-16).
    dir=$(fresh resources)
    "$OBJCOPY" -O binary --only-section=.rsrc "$program" "$dir/rsrc" || fail "brindle4.exe has no resources"
    strings -el "$dir/rsrc" >"$dir/strings"
    for pair in "FileVersion=$VERSION" "ProductVersion=$VERSION" "ProductName=brindle4" \
      "OriginalFilename=brindle4.exe" "LegalCopyright=Copyright (c) "; do
      key=${pair%%=*}
      [[ "$(value_after "$key" "$dir/strings")" == "${pair#*=}"* ]] ||
        fail "brindle4.exe: $key is \"$(value_after "$key" "$dir/strings")\", not \"${pair#*=}\""
    done
    [ -n "$(value_after FileDescription "$dir/strings")" ] || fail "brindle4.exe has no FileDescription"
    for needed in 'level="asInvoker"' '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' \
      '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}' '{1f676c76-80e1-4239-95bb-83d0f6d0da78}' \
      '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' '<longPathAware[^>]*>true</longPathAware>'; do
      strings "$dir/rsrc" | grep -q -- "$needed" || fail "the manifest of brindle4.exe lacks $needed"
    done
    echo "brindle4.exe carries its version $VERSION and its manifest"
    ;;

  reproducible)
    # The same sources, copied to another folder and built there with the
    # same preset, give the same bytes. The copy's package takes the dates
    # that this one took: SOURCE_DATE_EPOCH, or the last commit's.
    again=$(fresh again)
    copy_sources "$again/sources"
    epoch=${SOURCE_DATE_EPOCH:-$(git -C "$SOURCE" log -1 --format=%ct)}
    build=$again/build
    generator=DEB
    [[ $PACKAGE != *.zip ]] || generator=ZIP
    (cd "$again/sources" &&
      cmake --preset "$PRESET" -B "$build" -DBRINDLE4_TESTS=OFF \
        -DBRINDLE4_PACKAGE_TESTS=OFF >"$again/configure.log" &&
      cmake --build "$build" -j4 >"$again/build.log" &&
      cd "$build" && SOURCE_DATE_EPOCH=$epoch cpack -G "$generator" >"$again/cpack.log") ||
      fail "the second build failed; its logs are in $again"
    cmp "$PACKAGE" "$build/$(basename "$PACKAGE")" || fail "two builds of $PACKAGE in two folders differ"
    echo "two builds of $(basename "$PACKAGE") in two folders are the same bytes"
    ;;

  *) fail "no such check" ;;
esac
