#!/usr/bin/env python3
"""One table from every benchmark's report.

Reads the Google Benchmark JSON reports named on the command line (the programs'
--benchmark_out files and what the bench/*.sh scripts print) and prints, for every
benchmark, each figure with its target and its ratio to the peer where there is one.

How a report names things, so that a new benchmark joins the table without a change here:
  - the benchmark's own time per iteration is the figure "time";
  - every other number of the benchmark is a figure, named by its key;
  - KEY_peer is the peer's value of figure KEY, and the ratio KEY / KEY_peer is shown;
    KEY_ratio, where given, is the ratio to show instead (a median of paired ratios);
  - KEY_target is the most that figure KEY may be; KEY_ratio_target the most its ratio may be;
  - KEY_floor is shown beside figure KEY as the least it can read (a measuring floor).
Under the table, each family of benchmarks run on many inputs (BM_NAME/INPUT/...) names its
worst input for each figure that has a ratio and a target.
Figures ending in _s are seconds, _mib mebibytes, _bytes and bytes_* bytes.
"""
import json
import sys

STANDARD = {
    "name", "run_name", "run_type", "repetitions", "repetition_index", "threads",
    "iterations", "real_time", "cpu_time", "time_unit", "family_index",
    "per_family_instance_index", "label", "error_occurred", "error_message",
    "aggregate_name", "aggregate_unit", "items_per_second", "bytes_per_second",
}
UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def seconds(v):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if abs(v) >= scale or unit == "ns":
            return f"{v / scale:.3g} {unit}"
    return f"{v} s"


def show(key, v):
    if v is None:
        return ""
    if key.endswith("_s") or key == "time":
        return seconds(v)
    if key.endswith("_mib"):
        return f"{v:.1f} MiB"
    if "bytes" in key:
        return f"{v:,.0f} B"
    if float(v).is_integer():
        return f"{v:,.0f}"
    return f"{v:.4g}"


def rows_of(bench):
    name = bench["name"]
    if bench.get("error_occurred"):
        return [(name, "skipped", bench.get("error_message", ""), "", "", "", "")]
    numbers = {k: v for k, v in bench.items() if k not in STANDARD and isinstance(v, (int, float))}
    figures = {}
    if "real_time" in bench and "time_unit" in bench:
        figures["time"] = bench["real_time"] * UNIT_SECONDS[bench["time_unit"]]
    for k, v in numbers.items():
        if not any(k.endswith(s) for s in ("_peer", "_target", "_ratio", "_floor")):
            figures[k] = v
    out = []
    for key, value in figures.items():
        peer = numbers.get(key + "_peer")
        ratio = numbers.get(key + "_ratio")
        if ratio is None and peer:
            ratio = value / peer
        target = numbers.get(key + "_target")
        ratio_target = numbers.get(key + "_ratio_target")
        verdict = ""
        if target is not None:
            verdict = "met" if value <= target else "MISSED"
        if ratio_target is not None and ratio is not None:
            verdict = "met" if ratio <= ratio_target and verdict != "MISSED" else "MISSED"
        target_text = ""
        if target is not None:
            target_text = "≤ " + show(key, target)
        elif ratio_target is not None:
            target_text = f"≤ {ratio_target:g} × peer"
        floor = numbers.get(key + "_floor")
        shown = show(key, value) + (f" (floor {show(key, floor)})" if floor is not None else "")
        out.append((name, key, shown, target_text, show(key, peer),
                    "" if ratio is None else f"{ratio:.3f}", verdict))
    return out


def main(paths):
    rows = []
    for path in paths:
        try:
            with open(path, encoding="utf-8") as f:
                report = json.load(f)
        except (OSError, ValueError) as e:
            rows.append((path, "unreadable", str(e), "", "", "", ""))
            continue
        for bench in report.get("benchmarks", []):
            if bench.get("run_type", "iteration") != "iteration":
                continue
            rows.extend(rows_of(bench))
    header = ("benchmark", "figure", "value", "target", "peer", "ratio", "")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip()
    print(line(header))
    print(line(tuple("-" * w for w in widths)))
    for r in rows:
        print(line(r))
    worst = worst_of_families(rows)
    if worst:
        print()
        for text in worst:
            print(text)
    return 0


def worst_of_families(rows):
    """For each family of benchmarks run on many inputs (BM_NAME/INPUT/...), the input with
    the largest ratio to the peer of each figure, so that the one nearest its target is named."""
    families = {}
    for name, key, _value, target, _peer, ratio, _verdict in rows:
        if "/" not in name or not ratio or not target:
            continue
        family, _, rest = name.partition("/")
        entry = rest.split("/")[0]
        best = families.get((family, key))
        if best is None or float(ratio) > best[1]:
            families[(family, key)] = (entry, float(ratio), target)
    out = []
    for (family, key), (entry, ratio, target) in sorted(families.items()):
        if sum(1 for r in rows if r[0].startswith(family + "/") and r[1] == key) < 2:
            continue
        out.append(f"worst of {family}, {key}: {entry} at {ratio:.3f} (target {target})")
    return out


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
