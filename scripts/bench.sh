#!/usr/bin/env bash
# Builds (bash scripts/build.sh) and runs the benchmarks of build/bench, printing their figures.
#   bash scripts/bench.sh                 all of them
#   bash scripts/bench.sh startup_bench   only those named
# HRN_BENCH_NO_BUILD=1 skips the build; HRN_BUILD_DIR names another build folder.
set -euo pipefail
src_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${HRN_BUILD_DIR:-$src_dir/build}

# One line per benchmark.
benchmarks=(
    startup_bench
    data_paths_bench
    master_bench
    member_search_bench
    composite_bench
    output_bench
    price_bench
)

if [ "${HRN_BENCH_NO_BUILD:-0}" != 1 ]; then
    bash "$src_dir/scripts/build.sh"
fi

# The large sample the benchmarks copy; made once, it takes about half a minute.
if [ ! -f /tmp/large.fdb ]; then
    "$build_dir/tools/sampledb/make_sample_db" --size large /tmp/large.fdb
fi

selected=("$@")
[ ${#selected[@]} -gt 0 ] || selected=("${benchmarks[@]}")

status=0
for name in "${selected[@]}"; do
    case " ${benchmarks[*]} " in
    *" $name "*) ;;
    *)
        echo "unknown benchmark: $name (known: ${benchmarks[*]})" >&2
        exit 2
        ;;
    esac
    echo "### $name"
    "$build_dir/bench/$name" || status=1
    echo
done
exit $status
