#!/usr/bin/env bash
# Checks that a configured build uses no Debian package that
# scripts/setup-deps.sh would leave out on a fresh machine.
#
#   bash scripts/check-deps.sh BUILD_DIR
#
# What the build uses is read from the build itself:
#   - every compile and link command (ninja -t commands): the compiler and
#     tools, the include folders, the libraries, -l names resolved through
#     the compiler's search path, and paths given in definitions;
#   - the configure step's cache and Qt's code-generator settings: the tools,
#     data files and package folders it named.
# Each path's package comes from dpkg -S. A package counts as installed on a
# fresh machine when setup-deps.sh names it, when one it names depends on it
# (apt-cache depends --recurse, without recommends), or when Debian installs
# it everywhere (priority required or important). A path that no package
# holds, outside this tree and the build, is reported too: a fresh machine
# would not have it either.
set -euo pipefail
export LC_ALL=C

if [ $# -ne 1 ] || [ ! -f "$1/CMakeCache.txt" ]; then
  echo "usage: $0 BUILD_DIR (a configured build folder)" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- the paths the build uses --------------------------------------------

commands() {
  if [ -f "$build/build.ninja" ]; then
    ninja -C "$build" -t commands
  else
    # Makefile generators keep the same lines in flags.make and link.txt.
    find "$build" \( -name flags.make -o -name link.txt \) -exec cat {} +
  fi
}

# One word a line, with option letters and quotes taken off, so that include
# and library folders, libraries and definition values become bare paths.
commands | tr ' \t' '\n\n' \
  | sed -E 's/^-(I|isystem|iquote|L|B)//; s/^-D[A-Za-z0-9_]+=//; s/^[\\"'"'"']+//; s/[\\"'"'"']+$//' \
  >"$work/words"

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
{
  grep '^/' "$work/words" || true
  # -lNAME as the linker finds it.
  grep -E '^-l[A-Za-z0-9_.+-]+$' "$work/words" | sort -u | while read -r flag; do
    name=${flag#-l}
    for candidate in "lib$name.so" "lib$name.a"; do
      found=$("$compiler" -print-file-name="$candidate")
      if [ "$found" != "$candidate" ]; then echo "$found"; break; fi
    done
  done
  # Tools, data files and package folders the configure step named. Its
  # libraries and include folders count only where a command uses them: a
  # find module also records the optional parts it found and nothing uses.
  # CMake's own tool probes (CMAKE_*) count the same way: the commands show
  # the compiler, archiver and linker a build really runs.
  grep -v '^CMAKE_' "$build/CMakeCache.txt" \
    | sed -nE 's/^[A-Za-z0-9_.+-]+:(FILEPATH|PATH|STRING)=(\/[^;]*)$/\2/p' \
    | while read -r path; do
        case "$path" in
          */lib*.so|*/lib*.so.*|*/lib*.a) ;;
          */cmake/*) echo "$path" ;;
          *) [ -d "$path" ] || echo "$path" ;;
        esac
      done
  find "$build" -name AutogenInfo.json -exec grep -ohE '"/[^"]+"' {} + | tr -d '"'
} | sed -E 's|/+$||' | sort -u >"$work/candidates"

# Keep existing paths outside this tree, the build and the kernel's files.
while read -r path; do
  case "$path" in
    "$root"|"$root"/*|"$build"|"$build"/*) continue ;;
    /dev|/dev/*|/proc|/proc/*|/sys|/sys/*|/tmp|/tmp/*|/run|/run/*) continue ;;
  esac
  [ -e "$path" ] && echo "$path"
done <"$work/candidates" >"$work/paths"

# --- the package of each path ----------------------------------------------

# dpkg -S prints "pkg[:arch][, pkg...]: path" for each path it knows.
owners_of() {  # paths on stdin -> "path<TAB>pkg pkg..." lines
  xargs -r -d '\n' dpkg -S 2>/dev/null \
    | grep -v '^diversion by' \
    | sed -E 's/^([^:]+(:[a-z0-9]+)?(, [^:]+(:[a-z0-9]+)?)*): (.*)$/\5\t\1/' \
    | awk -F'\t' '{ gsub(/:[a-z0-9]+/, "", $2); gsub(/, /, " ", $2); print $1 "\t" $2 }' || true
}

owners_of <"$work/paths" | sort -u >"$work/owned"
# A path dpkg does not know (an alternatives link, a link made by a
# maintainer script) is looked up again as the file it leads to.
cut -f1 "$work/owned" | sort -u >"$work/owned-paths"
sort -u "$work/paths" | comm -23 - "$work/owned-paths" >"$work/unowned"
: >"$work/strays"
while read -r path; do
  real=$(readlink -f "$path")
  line=$(printf '%s\n' "$real" | owners_of | head -n 1)
  if [ -n "$line" ]; then
    printf '%s\t%s\n' "$path" "$(printf '%s' "$line" | cut -f2)" >>"$work/owned"
  elif [ -f "$real" ]; then
    echo "$path" >>"$work/strays"  # a folder of no package holds nothing we need
  fi
done <"$work/unowned"

# --- what a fresh machine has ---------------------------------------------

bash "$root/scripts/setup-deps.sh" --list | sort -u >"$work/named"
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances $(cat "$work/named") 2>/dev/null \
  | sed -E 's/^ *\|?[A-Za-z-]*: //; s/^ +//; s/:[a-z0-9]+$//' \
  | grep -v '^<' | sort -u >"$work/depended"
cut -f2 "$work/owned" | tr ' ' '\n' | sort -u >"$work/owners"
xargs -r dpkg-query -W -f='${Package} ${Priority}\n' <"$work/owners" 2>/dev/null \
  | awk '$2 == "required" || $2 == "important" { print $1 }' | sort -u >"$work/everywhere"
sort -u "$work/named" "$work/depended" "$work/everywhere" >"$work/fresh"

# --- the verdict ----------------------------------------------------------

# A path is covered when any one of the packages holding it is there.
: >"$work/missing"
while IFS=$'\t' read -r path packages; do
  covered=no
  for p in $packages; do
    if grep -qxF "$p" "$work/fresh"; then covered=yes; break; fi
  done
  if [ "$covered" = no ]; then
    printf '%s\t%s\n' "${packages// / or }" "$path" >>"$work/missing"
  fi
done <"$work/owned"

status=0
if [ -s "$work/missing" ]; then
  echo "check-deps: the build uses packages that scripts/setup-deps.sh does not install:"
  sort -t$'\t' -k1,1 -u "$work/missing" | while IFS=$'\t' read -r package path; do
    echo "  $package (needed by $path)"
  done
  status=1
fi
if [ -s "$work/strays" ]; then
  echo "check-deps: the build uses files that no Debian package holds:"
  sed 's/^/  /' "$work/strays"
  status=1
fi
if [ $status -eq 0 ]; then
  echo "check-deps: $(wc -l <"$work/paths") paths of the build, all from packages a fresh machine gets"
fi
exit $status
