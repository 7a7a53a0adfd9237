#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The blockbraider authors
# SPDX-License-Identifier: MIT
# Times the browser's page on a file of 64 MiB of stereo data in 2048-byte blocks, in headless
# Chromium, against the command-line tool on the same file in place (synced, as it always is),
# each the median of RUNS runs. The page must be built first: cmake --workflow --preset web.
# usage: bench/web.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build="build-bench"
# shellcheck source=.ci/common.sh
. .ci/common.sh
page=build/web/web/blockbraider-$(project_version)-web.html
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBLOCKBRAIDER_BENCH=ON >/dev/null
cmake --build "$build" -j2 >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/blockbraider-web.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/make_wav" "$work/music.wav" 2 2048 $((64 << 20))
cp "$work/music.wav" "$work/fresh.wav"

times=()
for _ in $(seq "$runs"); do
  cp "$work/fresh.wav" "$work/music.wav" && sync
  start=$(date +%s%N)
  "$build/blockbraider/blockbraider" "$work/music.wav"
  times+=($((($(date +%s%N) - start) / 1000000)))
done
native=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
web=$(node bench/web_page.mjs "$page" build/web/web/npm/node_modules "$work/fresh.wav" "$runs")
echo "64 MiB, stereo 2048-byte blocks: the tool ${native} ms, the page ${web} ms"
echo "the page: $(stat -c %s "$page") bytes"
