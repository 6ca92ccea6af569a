#!/usr/bin/env bash
# The web page's figures for scripts/bench: its size with gzip -9, its first frame in headless
# Chromium and its CPU at rest, as bench/web_page.mjs measures them, in Google Benchmark's JSON
# report on standard output (skipped there without node, Chromium or the built page).
set -euo pipefail
build="${1:-$(dirname "$0")/../build}"
if ! command -v node >/dev/null; then
  echo '{"benchmarks": [{"name": "BM_WebPage", "run_type": "iteration", "error_occurred": true, "error_message": "node is not installed"}]}'
  exit 0
fi
MOVRA_BUILD_DIR="$(cd "$build" && pwd)" exec node "$(dirname "$0")/web_page.mjs" --json --runs 5 --idle-seconds 5
