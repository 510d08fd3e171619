#!/usr/bin/env python3
"""Peak memory of the engines on a generated DNA project, against the size of the project file.

  peak_memory.py ENGINE [ENGINE ...] [--samples S] [--haplotypes H] [--length L] [--genotypic]
                 [--permutations N] [--keep DIR]

Writes the project once with make_large_project.py (default 10 samples x 10 haplotypes x 1 Mbp,
about 100 MB, two groups), then runs each engine on it in a folder of its own, one after the
other, so that builds are compared on the same machine in one run. An engine whose name holds
"final" reads zor_runfinalAMO.zrs, any other zor_runfirstAMO.zrs; both are the bundled DNA
settings with N AMOVA permutations (default 100). Prints per engine the peak resident set size,
its ratio to the project file, the wall time and the exit status."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def settings_text(final, permutations):
    name = "zor_runfinalAMO_DNA.zrs" if final else "zor_runfirstAMO_DNA.zrs"
    with open(os.path.join(ROOT, "examples", name)) as f:
        text = f.read()
    return re.sub(r"(?m)^(\s*NumPermutationsAMOVA=).*$", lambda m: m.group(1) + str(permutations), text)


def run(engine, project, work, permutations):
    final = "final" in os.path.basename(engine)
    os.makedirs(work)
    os.symlink(project, os.path.join(work, "proj_AMO.zrp"))
    settings = "zor_runfinalAMO.zrs" if final else "zor_runfirstAMO.zrs"
    with open(os.path.join(work, settings), "w") as f:
        f.write(settings_text(final, permutations))
    start = time.monotonic()
    child = subprocess.Popen([os.path.abspath(engine)], cwd=work, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_maxrss * 1024, time.monotonic() - start, child.returncode


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("engines", nargs="+")
    ap.add_argument("--samples", type=int, default=10)
    ap.add_argument("--haplotypes", type=int, default=10)
    ap.add_argument("--length", type=int, default=1000000)
    ap.add_argument("--genotypic", action="store_true")
    ap.add_argument("--permutations", type=int, default=100)
    ap.add_argument("--keep", help="folder for the project and the runs, kept afterwards")
    a = ap.parse_args()

    top = a.keep or tempfile.mkdtemp(prefix="peak_memory.")
    os.makedirs(top, exist_ok=True)
    try:
        base = os.path.join(top, "project")
        args = [sys.executable, os.path.join(HERE, "make_large_project.py"), base, "--samples", str(a.samples),
                "--haplotypes", str(a.haplotypes), "--length", str(a.length), "--groups", "2"]
        if a.genotypic:
            args.append("--genotypic")
        subprocess.run(args, check=True)
        project = base + ".zrp"
        size = os.path.getsize(project)
        kind = "genotypic, known phase" if a.genotypic else "haplotypic"
        print(f"project: {a.samples} samples x {a.haplotypes} haplotypes x {a.length} sites ({kind}), "
              f"{size / 1e6:.1f} MB")
        print(f"{'engine':<50} {'peak RSS MB':>12} {'x input':>8} {'seconds':>8} {'exit':>5}")
        for i, engine in enumerate(a.engines):
            rss, seconds, code = run(engine, project, os.path.join(top, f"run{i + 1}"), a.permutations)
            print(f"{engine:<50} {rss / 1e6:>12.1f} {rss / size:>8.2f} {seconds:>8.1f} {code:>5}")
    finally:
        if not a.keep:
            shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    main()
