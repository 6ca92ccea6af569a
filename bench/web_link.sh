#!/usr/bin/env bash
# The page's links to a screen for scripts/bench: from navigation to the linked screen drawn,
# for states reached in the first ten minutes of reading, as bench/web_link.mjs measures them,
# in Google Benchmark's JSON report on standard output (skipped there without node, Chromium
# or the built page).
set -euo pipefail
build="${1:-$(dirname "$0")/../build}"
if ! command -v node >/dev/null; then
  echo '{"benchmarks": [{"name": "BM_WebLink", "run_type": "iteration", "error_occurred": true, "error_message": "node is not installed"}]}'
  exit 0
fi
MOVRA_BUILD_DIR="$(cd "$build" && pwd)" exec node "$(dirname "$0")/web_link.mjs" --json --runs 3
