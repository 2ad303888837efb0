#!/bin/bash
# Builds the fuzz target with clang and runs it for SECONDS (default 60).
# New inputs go to build-fuzz/corpus; the seeds in fuzz/seeds are read only.
# A failing input is saved as build-fuzz/crash-*; replay it with
#   build-fuzz/adjlist-fuzz build-fuzz/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DADJLIST_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz --target adjlist-fuzz
mkdir -p build-fuzz/corpus
build-fuzz/adjlist-fuzz -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=1024 -timeout=10 \
	-artifact_prefix=build-fuzz/ -print_final_stats=1 build-fuzz/corpus fuzz/seeds
