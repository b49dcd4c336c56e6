#!/usr/bin/env bash
# check-package.sh BUILD_DIR: builds the Debian package of a build tree into a temporary
# folder, unpacks it into a temporary root with dpkg -x, and checks it as a user would get
# it: the installed tool runs from there (its version, the demo hunt), every library it
# needs is found, the data files sit where the programs look for them, and the desktop
# entry and the metainfo validate.
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "check-package: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(find "$work/out" -maxdepth 1 -name 'glanoir_*_*.deb' | head -n 1)
[ -n "$deb" ] || fail "no glanoir_VERSION_ARCH.deb made"
echo "package: $(basename "$deb")"
product=$(sed -n 's/.*kProductVersion = "\([0-9.]*\)".*/\1/p' "$build/support/generated/support/version.h")
[ "$(basename "$deb")" = "glanoir_${product}_$(dpkg --print-architecture).deb" ] ||
  fail "package name $(basename "$deb") does not carry the product version $product"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "computed dependencies are missing"

root="$work/root"
dpkg -x "$deb" "$root"
for program in glanoir glanoir-cli; do
  [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program is missing or not executable"
  if ldd "$root/usr/bin/$program" | grep -q 'not found'; then
    ldd "$root/usr/bin/$program" >&2
    fail "$program needs a library that is not found"
  fi
done
for file in share/glanoir/pasImage.jpg share/glanoir/help/fr.html share/glanoir/help/en.html \
  share/man/man1/glanoir.1.gz share/man/man1/glanoir-cli.1.gz \
  share/bash-completion/completions/glanoir-cli share/icons/hicolor/scalable/apps/glanoir.svg \
  share/icons/hicolor/48x48/apps/glanoir.png share/doc/glanoir/copyright; do
  [ -f "$root/usr/$file" ] || fail "usr/$file is missing"
done

version=$("$root/usr/bin/glanoir-cli" --version)
expected="glanoir-cli $(sed -n 's/.*kFileVersion = "\([0-9.]*\)".*/\1/p' "$build/support/generated/support/version.h")"
[ "$version" = "$expected" ] || fail "installed glanoir-cli --version says '$version', not '$expected'"
echo "$version"
"$root/usr/bin/glanoir-cli" demo --dest "$work/demo" >"$work/demo.out" 2>"$work/demo.err" ||
  { cat "$work/demo.err" >&2; fail "the installed glanoir-cli demo failed"; }
[ -s "$work/demo.out" ] || fail "the installed demo stored nothing"
echo "demo: $(wc -l <"$work/demo.out") lines"

desktop-file-validate "$root/usr/share/applications/org.glanoir.Glanoir.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.glanoir.Glanoir.metainfo.xml"
# The completion offers commands, sub-commands and options read from the installed tool.
complete_words() {
  PATH="$root/usr/bin:$PATH" bash -c '
    source "$0"; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _glanoir_cli; echo "${COMPREPLY[*]}"' \
    "$root/usr/share/bash-completion/completions/glanoir-cli" "$@"
}
for case in "hunt|glanoir-cli hu" "--store|glanoir-cli hunt --st" "verify|glanoir-cli collection ver" \
  "--threshold|glanoir-cli collection pairs --thr"; do
  want=${case%%|*}
  # shellcheck disable=SC2086 # the words are meant to split
  got=$(complete_words ${case#*|})
  [[ " $got " == *" $want "* ]] || fail "completion of '${case#*|}' gives '$got', not '$want'"
done
echo "check-package: ok"
