"""Runs every figure of the timer beside its reference and prints one table.

Called by bench/run_all.sh after a release build; the figures come from whole_program.py
(the real program on its own Xvfb, one JSON object a line), draw_bench (Google Benchmark's
JSON) and timekeeping_bench (--json), and the largest size from `draw_bench --rules`. With
`--baseline-build DIR` (another release tree, e.g. of the commit before a change), every figure
is measured for that build too, in the same run, and shown as "before".
"""

import json
import os
import subprocess
import sys

from whole_program import product_rules

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(HERE, "..", "build", "release")


def fmt(v):
    if v is None:
        return "n/a"
    if isinstance(v, float):
        return f"{v:.3g}" if abs(v) < 100 else f"{v:.0f}"
    return str(v)


def whole_program(extra):
    out = subprocess.run([sys.executable, os.path.join(HERE, "whole_program.py"), *extra],
                         check=True, stdout=subprocess.PIPE, text=True).stdout
    return [json.loads(line) for line in out.splitlines() if line.startswith("{")]


def offscreen_json(program, *args, build=BUILD):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    out = subprocess.run([os.path.join(build, "bench", program), *args], check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                         env=env).stdout
    return json.loads(out)


def draw_bench(largest, build=BUILD):
    """The hour form at the largest size: a repeated drawing and a new text at each drawing,
    beside the reference painter."""
    median = {}
    out = offscreen_json("draw_bench", f"--benchmark_filter=/{largest}/1",
                         "--benchmark_format=json", build=build)
    for b in out["benchmarks"]:
        if b.get("aggregate_name") == "median":
            if b["time_unit"] != "ms":
                raise ValueError(f"{b['name']} is in {b['time_unit']}, not ms")
            median[b["run_name"].split("/")[0]] = b
    ref = median["BM_draw_text_reference"]["real_time"]
    rows = []
    for name, what in (("BM_draw_text_product_tick", "new text, as ticks draw it"),
                       ("BM_draw_text_product", "same text again")):
        b = median[name]
        ours = b["real_time"]
        rows.append(dict(
            figure=f'draw "{b["label"]}" {b["points"]:g} pt ring {b["ring"]:g}, {what}, median ms',
            ours=ours, reference=ref, target="<= 2 and >= 100x faster",
            met=ours <= 2 and ref / ours >= 100, face=out["context"]["face"]))
    return rows


def timekeeping(seconds, build=BUILD):
    t = offscreen_json("timekeeping_bench", "--seconds", str(seconds), "--json", build=build)
    ours, ref = t["product"][0]["expiry_late_ms"], t["literal"][0]["expiry_late_ms"]
    limit = t["target_expiry_late_ms"]
    return [dict(figure=f"countdown of {t['seconds']} s at {t['points']} pt: expiry late, ms",
                 ours=ours, reference=ref, target=f"<= {limit:g}", met=ours <= limit,
                 face=t["face"])]


def with_before(rows, before_rows):
    before = {r["figure"]: r.get("ours") for r in before_rows}
    for r in rows:
        r["before"] = before.get(r["figure"])
    return rows


def main():
    extra = sys.argv[1:]
    baseline = None
    if "--baseline-build" in extra:
        i = extra.index("--baseline-build")
        baseline = os.path.abspath(extra[i + 1])
        del extra[i:i + 2]
        extra += ["--baseline", os.path.join(baseline, "floating-timer")]
    largest = product_rules(os.path.join(BUILD, "bench", "draw_bench"))["max_points"]
    rows = whole_program(extra)
    # Side by side: each build's drawing and timekeeping one after the other.
    drawn, kept = draw_bench(largest), timekeeping(10)
    if baseline:
        drawn = with_before(drawn, draw_bench(largest, baseline))
        kept = with_before(kept, timekeeping(10, baseline))
    rows += drawn + kept
    header = ("figure", "before", "ours", "reference", "ratio", "target", "")
    if not baseline:
        header = header[:1] + header[2:]
    table = [header]
    for r in rows:
        ours, ref = r.get("ours"), r.get("reference")
        ratio = ours / ref if isinstance(ours, (int, float)) and ref else None
        verdict = {True: "met", False: "MISSED", None: ""}[r.get("met")]
        if r.get("note"):
            verdict = r["note"]
        cells = [r["figure"], fmt(r.get("before")), fmt(ours), fmt(ref), fmt(ratio), r["target"],
                 verdict]
        if not baseline:
            del cells[1]
        table.append(tuple(cells))
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    for i, row in enumerate(table):
        print("| " + " | ".join(c.ljust(w) for c, w in zip(row, widths)) + " |")
        if i == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        detail = {k: v for k, v in r.items()
                  if k not in ("figure", "ours", "reference", "target", "met", "note", "before")}
        if detail:
            print(f"  {r['figure']}: " + ", ".join(f"{k} {fmt(v)}" for k, v in detail.items()))
    print(f"  {os.cpu_count()} cores (nproc {subprocess.run(['nproc'], stdout=subprocess.PIPE, text=True).stdout.strip()})")


if __name__ == "__main__":
    main()
