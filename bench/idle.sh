#!/usr/bin/env bash
# The reader at rest in a real terminal: movra runs on the bundled issue inside tmux (its own
# socket), and the CPU it uses is read from /proc over a few seconds in the main menu and
# again on the NEWS page, with the process's peak memory. Prints Google Benchmark's JSON
# report on standard output; without tmux it reports the benchmark as skipped.
set -euo pipefail
build="${1:-$(dirname "$0")/../build}"
build="$(cd "$build" && pwd)"
seconds=5

skip() {
  printf '{"benchmarks": [{"name": "BM_IdleReader", "run_type": "iteration", "error_occurred": true, "error_message": "%s"}]}\n' "$1"
  exit 0
}
command -v tmux >/dev/null || skip "tmux is not installed"
[ -x "$build/hosts/terminal/movra" ] && [ -f "$build/issue/ARTICLES.DAT" ] ||
  skip "build movra and the sample issue first"

socket="movra-idle-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true' EXIT
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
  "cd '$build/issue' && exec '$build/hosts/terminal/movra'"
pid=""
for _ in $(seq 50); do
  pid="$(tmux -L "$socket" list-panes -F '#{pane_pid}' 2>/dev/null | head -1)"
  [ -n "$pid" ] && [ -r "/proc/$pid/stat" ] && break
  sleep 0.1
done
[ -n "$pid" ] || skip "movra did not start"

# The nanoseconds the reader has run on a CPU (the scheduler's own count, finer than the
# clock ticks of /proc/PID/stat, whose 10 ms over a sample are 0.2 % of a core).
cpu_ns() { awk '{print $1}' "/proc/$pid/schedstat"; }
# The share of one core the reader used over `seconds`.
cpu_share() {
  local before after
  before="$(cpu_ns)"
  sleep "$seconds"
  after="$(cpu_ns)"
  awk -v d="$((after - before))" -v s="$seconds" 'BEGIN { printf "%.4f", d / 1e9 / s * 100 }'
}

sleep 4                          # the intro fades in
tmux -L "$socket" send-keys Enter  # on to the main menu
sleep 3
menu="$(cpu_share)"
tmux -L "$socket" send-keys Enter  # the NEWS page
sleep 3
page="$(cpu_share)"
peak="$(awk '/VmHWM/ {printf "%.2f", $2 / 1024}' "/proc/$pid/status")"
cat <<JSON
{"benchmarks": [
  {"name": "BM_IdleReaderInTheMainMenu", "run_type": "iteration", "cpu_percent": $menu},
  {"name": "BM_IdleReaderOnAPage", "run_type": "iteration", "cpu_percent": $page,
   "peak_mib": $peak}
]}
JSON
