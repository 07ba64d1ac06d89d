#!/bin/bash
# Prints the Markdown table of the machine the benchmarks run on.
#
#   bash bench/migration/machine.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
mkdir -p "$BENCH_DIR"
machine_table
