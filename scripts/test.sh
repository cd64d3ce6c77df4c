#!/usr/bin/env bash
# Builds everything and runs every test: the `release` preset of
# CMakePresets.json (RelWithDebInfo, warnings are errors, in build/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
ctest --preset release -j"$(nproc)"
