#!/usr/bin/env bash
# ./demo.sh                                 shows the library at work on rendered palms
# ./demo.sh --captures DIR [--scores FILE]  measures it on your own images, DIR/<palm>/<shot>.pgm
set -euo pipefail

# The working folder stays the caller's, to which the arguments are relative.
root=$(dirname "$0")
build=$root/build/demo
source "$root/scripts/packages.sh"
require_packages "${BUILD_PACKAGES[@]}"

heading="Building (the first time takes a minute or two)"

# Passes on what the build says once it builds something, under the heading unless $1 says that it is shown.
# A terminal sees the progress on one line; a log, which would get hundreds, only the other lines.
show_build() {
  local shown=$1 line width
  width=$(tput cols 2>/dev/null || echo 80)
  while IFS= read -r line; do
    case $line in
    *'] Re-checking globbed directories...' | *'] Re-running CMake...' | '-- '* | 'ninja: no work to do.') continue ;;
    esac
    [[ $shown ]] || echo "$heading"
    shown=1
    if [[ $line == '['*/*'] '* ]]; then
      [[ ! -t 1 ]] || printf '\r\e[K%s' "${line:0:width-1}"
    else
      [[ ! -t 1 ]] || printf '\r\e[K'
      printf '%s\n' "$line"
    fi
  done
  [[ ! $shown ]] || { [[ ! -t 1 ]] || printf '\r\e[K'; echo; }
}

shown=
if [[ ! -f $build/build.ninja ]]; then
  echo "$heading"
  shown=1
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEL_BUILD_TESTS=OFF \
  --log-level=WARNING >/dev/null
NINJA_STATUS='[%f/%t] ' cmake --build "$build" --target palm_demo 2>&1 | show_build "$shown"

exec "$build/bin/palm_demo" --output "$build/output" "$@"
