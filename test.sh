#!/usr/bin/env bash
# Builds Corvanta and every test, then runs the tests under Wine (windows on a
# virtual display). Arguments go to ctest, e.g. ./test.sh -L util -R Status.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"

scripts/build.sh
source scripts/wine-env.sh
wine_env_start "$root/build/wineprefix"
xvfb_start
wine_env_warm_up
cd build
# A test whose Wine process fails to start under load is run once more; a
# test that fails twice fails the run.
ctest --output-on-failure --timeout 300 --repeat until-pass:2 -j "${JOBS:-$(nproc)}" "$@"
