"""Runs every figure of the timer beside its reference and prints one table.

Called by bench/run_all.sh after a release build; the figures come from whole_program.py
(the real program on its own Xvfb), draw_bench and timekeeping_bench.
"""

import json
import os
import re
import subprocess
import sys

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


def draw_bench():
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    out = subprocess.run(
        [os.path.join(BUILD, "bench", "draw_bench"), "--benchmark_filter=/300/1",
         "--benchmark_format=json"], check=True, stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL, text=True, env=env).stdout
    median = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            median[b["name"].split("/")[0]] = b["real_time"]
    ref = median["BM_draw_text_reference"]
    rows = []
    for name, what in (("BM_draw_text_product_tick", "new text, as ticks draw it"),
                       ("BM_draw_text_product", "same text again")):
        ours = median[name]
        rows.append(dict(figure=f'draw "00:00:00" 300 pt ring 12, {what}, median ms',
                         ours=ours, reference=ref, target="<= 2 and >= 100x faster",
                         met=ours <= 2 and ref / ours >= 100))
    return rows


def timekeeping(seconds):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    out = subprocess.run([os.path.join(BUILD, "bench", "timekeeping_bench"), "--seconds",
                          str(seconds)], check=True, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, env=env).stdout
    late = re.findall(r"expiry\s+([-+]?[\d.]+) ms after nominal", out)
    target = re.search(r"expiry <= ([\d.]+) ms late", out)
    ours, ref = float(late[0]), float(late[1])
    limit = float(target.group(1))
    return [dict(figure=f"countdown of {seconds} s at 300 pt: expiry late, ms", ours=ours,
                 reference=ref, target=f"<= {limit:g}", met=ours <= limit)]


def main():
    extra = sys.argv[1:]
    rows = whole_program(extra) + draw_bench() + timekeeping(10)
    header = ("figure", "ours", "reference", "ratio", "target", "")
    table = [header]
    for r in rows:
        ours, ref = r.get("ours"), r.get("reference")
        ratio = ours / ref if isinstance(ours, (int, float)) and ref else None
        verdict = {True: "met", False: "MISSED", None: ""}[r.get("met")]
        if r.get("note"):
            verdict = r["note"]
        table.append((r["figure"], fmt(ours), fmt(ref), fmt(ratio), r["target"], verdict))
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    for i, row in enumerate(table):
        print("| " + " | ".join(c.ljust(w) for c, w in zip(row, widths)) + " |")
        if i == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        detail = {k: v for k, v in r.items()
                  if k not in ("figure", "ours", "reference", "target", "met", "note")}
        if detail:
            print(f"  {r['figure']}: " + ", ".join(f"{k} {fmt(v)}" for k, v in detail.items()))
    print(f"  {os.cpu_count()} cores (nproc {subprocess.run(['nproc'], stdout=subprocess.PIPE, text=True).stdout.strip()})")


if __name__ == "__main__":
    main()
