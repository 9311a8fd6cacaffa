#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test. Then a second
# build with clang, AddressSanitizer and UBSan (the "fuzz" preset) runs the whole suite again
# and each fuzz target for a few seconds from its seed corpus (tests labelled "fuzz").
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(nproc)"
cmake --preset ci
cmake --build --preset ci -j "$jobs"
ctest --preset ci

# Undefined behaviour stops the test with its stack, as a memory error does.
export UBSAN_OPTIONS="print_stacktrace=1"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
# The longest scenarios replay whole flows whose code the rest already runs under the
# sanitizers (the autoplay seeds, the durability kills, each feature's own scenario; of the online
# races the killed one stays): the ci build runs them, and here they would take half of the
# sanitizer pass.
ctest --preset fuzz -E '^(FlowDeterminism\.|EconomyScenario\.AMagnetUpgraded|StartupScenario\.OpenShowsEach|GoalsScenario\.AMissionIsTaken|FlowRunScenario\.TwoContinues|RunnerScenario\.SameSeedAndScript|Loopback/RaceOverLinks\.)'
