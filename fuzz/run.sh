#!/bin/bash
# Builds the fuzz target (the fuzz preset: clang++ and libFuzzer, in
# build-fuzz) and runs it for SECONDS (default 60).  Any further arguments go
# to the configure step, e.g. -DADJLIST_WERROR=ON as .ci/run passes.
# New inputs go to build-fuzz/corpus; the seeds in fuzz/seeds are read only.
# A failing input is saved as build-fuzz/crash-*; replay it with
#   build-fuzz/adjlist-fuzz build-fuzz/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -eq 0 ] || shift

# clang++ and its runtime (libFuzzer, ASan, UBSan), or what to install.
if ! command -v clang++ >/dev/null; then
	echo "fuzz/run.sh: needs clang++ and its libFuzzer; on Debian: apt-get install clang," >&2
	echo "  then libclang-rt-N-dev, N the major version of clang++ (clang++ -dumpversion)" >&2
	exit 1
fi
major=$(clang++ -dumpversion | cut -d. -f1)
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' \
	>"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
	echo "fuzz/run.sh: clang++ $major cannot link libFuzzer with ASan and UBSan; install its" >&2
	echo "  runtime, on Debian: apt-get install libclang-rt-$major-dev" >&2
	exit 1
fi

cmake --preset fuzz "$@" >/dev/null
cmake --build --preset fuzz
mkdir -p build-fuzz/corpus
build-fuzz/adjlist-fuzz -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=1024 -timeout=10 \
	-artifact_prefix=build-fuzz/ -print_final_stats=1 build-fuzz/corpus fuzz/seeds
