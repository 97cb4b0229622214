#!/usr/bin/env bash
# The user file's look-ups beside their plain forms, in one process
# (bench/user_lookup_bench.cc): the index's build with its own table and with
# std::unordered_map, a name looked up in each, and FindBbsUser's full scan
# with its written-out name match, with the plain name rule and against its
# reads alone, on a user file of USERS users (the largest, 32,766, by
# default) made by lockout_sweep_gen. Prints the medians of RUNS runs and of
# their ratios. A benchmark, not a test: nothing is asserted.
#
# Usage: bench/user_lookup_bench.sh [USERS] [RUNS] [BENCH_BINARY]
set -euo pipefail
# shellcheck source=bench/bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"

users=${1:-32766}
runs=${2:-21}
bench=$(release_binary user_lookup_bench "${3:-}")

${CXX:-c++} -O2 -std=c++17 -o "$bench_work/gen" "$bench_root/bench/lockout_sweep_gen.cc"
"$bench_work/gen" "$bench_work/tree" "$users" 1
print_load
"$bench" "$bench_work/tree/BBS/MWORK/USERS.DAT" "$runs"
