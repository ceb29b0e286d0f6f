#!/usr/bin/env bash
# ./demo.sh                                 shows the library at work on rendered palms
# ./demo.sh --captures DIR [--scores FILE]  measures it on your own images, DIR/<palm>/<shot>.pgm
set -euo pipefail

# The working folder stays the caller's, to which the arguments are relative.
root=$(dirname "$0")
build=$root/build/demo
source "$root/scripts/packages.sh"
require_packages "${BUILD_PACKAGES[@]}"

echo "Building (the first time takes a minute or two)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEL_BUILD_TESTS=OFF \
  --log-level=WARNING >/dev/null
# A terminal shows the progress on one line; a log would get hundreds.
[[ -t 1 ]] && quiet=() || quiet=(--quiet)
cmake --build "$build" --target palm_demo -- "${quiet[@]}"
echo

exec "$build/bin/palm_demo" --output "$build/output" "$@"
