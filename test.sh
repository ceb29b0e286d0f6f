#!/usr/bin/env bash
# ./test.sh           builds the release preset and runs its tests
# ./test.sh all       runs every stage below
# ./test.sh STAGE...  runs the named stages: format release demo lint asan tsan windows fuzz
# ./test.sh -j N ...  runs at most N jobs at once to build, test and lint (without it, one for each core)
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh

usage() {
  sed -n '2,5s/^# //p' "$(basename "$0")" >&2
  exit 2
}

jobs=$(nproc)
if [[ ${1-} == -j ]]; then
  [[ ${2-} =~ ^[1-9][0-9]*$ ]] || usage
  jobs=$2
  shift 2
fi
# Every build, the demo's included, takes its count from here.
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
TEST_PACKAGES=("${BUILD_PACKAGES[@]}" ccache libgtest-dev libbenchmark-dev pkg-config)
CLANG_PACKAGES=("${TEST_PACKAGES[@]}" clang-16 libclang-rt-16-dev llvm-16)

sources() {
  find "$@" -name '*.cpp' -o -name '*.c' -o -name '*.h' | sort
}

# Builds a preset, with any further options for the build, printing only what went wrong.
build() {
  cmake --preset "$1" --log-level=WARNING >/dev/null
  cmake --build --preset "$1" "${@:2}" -- --quiet
}

build_and_test() {
  build "$1"
  ctest --preset "$1" -j "$jobs" --no-label-summary
}

stage_format() {
  require_packages clang-format-16
  sources Engine Companion examples tests tools fuzz bench | xargs clang-format-16 --dry-run --Werror
}

stage_release() {
  require_packages "${TEST_PACKAGES[@]}"
  build_and_test release
}

# The first run checks its own decisions, and leaves its shots for the second to measure.
stage_demo() {
  local output=build/demo/output
  rm -rf "$output"
  require_packages "${BUILD_PACKAGES[@]}"
  # With the release preset's flags, the compiler cache has the library already.
  cmake -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEL_BUILD_TESTS=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON --log-level=WARNING >/dev/null
  ./demo.sh
  ./demo.sh --captures "$output/captures" --scores "$output/scores.csv" | tee "$output/report.txt"
  grep -qx 'equal error rate 0.00%' "$output/report.txt"
  grep -qx 'rank-1 rate 100.00% (10 of 10)' "$output/report.txt"
  [[ $(grep -cE '^[0-4]/[34]\.pgm,[0-4],-?0\.[0-9]{4}$' "$output/scores.csv") == 50 ]]
}

stage_lint() {
  require_packages "${TEST_PACKAGES[@]}" clang-tidy-16
  cmake --preset release --log-level=WARNING >/dev/null
  sources Engine Companion | grep '\.cpp$' |
    xargs -P "$jobs" -n 4 clang-tidy-16 -p build/release --quiet 2> >(grep -v ' generated\.$' >&2)
}

stage_asan() {
  require_packages "${CLANG_PACKAGES[@]}"
  build_and_test asan
}

stage_tsan() {
  require_packages "${CLANG_PACKAGES[@]}"
  build_and_test tsan
}

# Each build verifies the other's templates, and must make the same bytes of the same images.
exchange_templates() {
  local file=build/exchanged_templates.bin palms=10
  local linux=(build/release/bin/template_exchange) windows=(wine build/windows/bin/template_exchange.exe)
  build release --target template_exchange
  "${linux[@]}" write "$file" "$palms"
  "${windows[@]}" check "$file"
  "${windows[@]}" write "$file" "$palms"
  "${linux[@]}" check "$file"
  rm "$file"
}

stage_windows() {
  require_packages "${TEST_PACKAGES[@]}" g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix googletest wine wine64
  local -x WINEPREFIX=$PWD/build/wine WINEDEBUG=-all
  # Tests that start side by side would each try to create Wine's folder.
  mkdir -p build
  wineboot --init >/dev/null 2>&1
  build_and_test windows
  exchange_templates
}

stage_fuzz() {
  require_packages "${CLANG_PACKAGES[@]}"
  build_and_test fuzz
}

stages=("${@:-release}")
[[ ${stages[*]} != all ]] || stages=(format release demo lint asan tsan windows fuzz)

for stage in "${stages[@]}"; do
  declare -F "stage_$stage" >/dev/null || usage
  echo "== $stage"
  started=$SECONDS
  "stage_$stage"
  echo "== $stage passed in $((SECONDS - started)) s"
done
