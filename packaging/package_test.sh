#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack from this build, its dependencies read
# from its control file, unpacked into a throwaway root, and the programs run from there in a
# folder of their own: check and render of the sample issue, pack of its installed sources
# back to the same bytes. A fresh prefix from `cmake --install` is tried the same way. Nothing
# may lean on the build folder or the sources, so the installed programs must not even name
# them; that is checked of a release build (RELEASE 1), since a sanitizer's or a debug build
# names its sources by design (in its reports, its assertions). Exit 77 (skipped) when the
# Debian tools are missing.
#
# Usage: package_test.sh BUILD_DIR SOURCE_DIR RELEASE
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
release=${3:?"usage: package_test.sh BUILD_DIR SOURCE_DIR RELEASE (1 or 0)"}
for tool in dpkg-deb dpkg-shlibdeps cpack; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool" >&2; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/package/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ "$depends" == *console-data* ]] || fail "the package does not depend on console-data"
dpkg-deb -x "$deb" "$work/root"
# Every shared library a program names itself comes from a package the package depends on;
# the libraries those load in turn come with their own packages' dependencies.
owner_of() {
  local path=$1 candidate
  for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr$path"; do
    # sed reads to the end: a reader that stops early would break the pipe (pipefail).
    dpkg -S "$candidate" 2>/dev/null | sed -n '1s/:.*//p' && return
  done
}
for program in "$work"/root/usr/bin/*; do
  needed=" $(readelf -d "$program" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | tr '\n' ' ')"
  while read -r library path; do
    [[ "$needed" == *" $library "* ]] || continue
    owner=$(owner_of "$path")
    [ -n "$owner" ] || fail "no package holds $path ($library), which $program loads"
    [[ "$depends" == *"$owner"* ]] || fail "$program loads $library from $owner, not a dependency"
  done < <(ldd "$program" | sed -n 's/^\s*\(\S*\) => \(\S*\) .*/\1 \2/p')
done

# Runs the installed kit under PREFIX from an empty folder of its own.
try_prefix() {
  local prefix=$1 where
  where=$(mktemp -d "$work/run.XXXXXX")
  cd "$where"
  for program in movra movrakit; do
    [ -x "$prefix/bin/$program" ] || fail "$prefix/bin/$program is missing"
    [ -f "$prefix/share/man/man1/$program.1.gz" ] || fail "no manual page for $program"
    if [ "$release" = 1 ] && grep -qF -e "$build" -e "$source" "$prefix/bin/$program"; then
      fail "$prefix/bin/$program names the build or source folder"
    fi
  done
  local issue="$prefix/share/movra/issue"
  "$prefix/bin/movrakit" --version >/dev/null || fail "movrakit --version"
  grep -q "^Usage: movra" <<<"$("$prefix/bin/movra" --help)" || fail "movra --help"
  [ "$("$prefix/bin/movrakit" check "$issue/ARTICLES.DAT")" = "no findings" ] \
    || fail "movrakit check of the installed sample issue"
  "$prefix/bin/movrakit" render "$issue/ARTICLES.DAT" --title NEWS -o news.png 2>/dev/null \
    || fail "movrakit render of the installed sample issue"
  [ "$(head -c 8 news.png | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] \
    || fail "render wrote no PNG"
  "$prefix/bin/movrakit" render --image EndImage -o end.png || fail "render of a built-in image"
  printf 'wait-input\ntap Esc\nwait-input\ntap Esc\nwait-input\ntap Esc\nwait-input\n' >tour.keys
  [ "$("$prefix/bin/movrakit" replay --dir "$issue" --out dumps tour.keys)" = \
    ">> movra issue number 2" ] || fail "a replay of the installed sample issue"
  "$prefix/bin/movrakit" pack "$issue/issue.toml" -o ARTICLES.DAT 2>/dev/null \
    || fail "pack of the installed sources"
  cmp -s ARTICLES.DAT "$issue/ARTICLES.DAT" || fail "the installed sources pack to other bytes"
  [ -f "$prefix/share/doc/movra/README.md" ] && [ -f "$prefix/share/doc/movra/docs/manifest.md" ] \
    || fail "the documentation is missing"
  cd /
}

try_prefix "$work/root/usr"
cmake --install "$build" --prefix "$work/fresh" --strip >/dev/null || fail "cmake --install"
try_prefix "$work/fresh"
if [ "$release" = 1 ]; then
  echo "the package and a fresh prefix work, and name neither the build nor the source folder"
else
  echo "the package and a fresh prefix work (not a release build: folder names not checked)"
fi
