#!/usr/bin/env python3
"""Mutation run of the nordeva executable over damaged inputs.

Each run copies one of the small fixtures (tests/app/data/one_trait,
tests/app/data/maternal, or the examples/ directory with one of its two
parameter files), damages one or two of its parameter file, pedigree and
solution file with a few random mutations (numbers replaced by extreme or
malformed values, words and lines deleted, repeated or swapped, lines of
blanks, stray bytes, cut files, extra OPTION lines), runs nordeva on it and
sorts the outcome. A run is a finding when the process is ended by a signal,
exits with a status other than 0 or 1, runs past the time limit, stops
without any message, or when the sanitizers of a -DTALLIX_SANITIZE=ON build
report anything on standard error (a run holding more than 4 GB of memory
among them). Each finding is kept with its inputs and outputs under --out.

    tests/app/fuzz_nordeva.py --exe build-san/src/app/nordeva --runs 20000 --jobs 3

Not part of the test run: it takes minutes and its inputs are random.
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# (directory, parameter file, pedigree, solution file)
SEEDS = [
    (os.path.join(HERE, "data", "one_trait"), "model.par", "ped.txt", "solutions"),
    (os.path.join(HERE, "data", "maternal"), "model.par", "ped.txt", "sol_and_acc"),
    (os.path.join(ROOT, "examples"), "protein.par", "pedigree.txt", "solutions"),
    (os.path.join(ROOT, "examples"), "weaning.par", "pedigree.txt", "sol_and_acc"),
]

VALUES = [
    "0", "-1", "1", "2", "3", "-5", "70", "71", "127", "2147483647", "-2147483648", "2147483648",
    "4294967296", "9999999999", "99999999999", "20000000", "1000000000", "1e308", "-1e308", "1e-320",
    "nan", "inf", "-inf", "4.0", "0.5", "0.75", "1.0", "x", "#", "/", "*", "3*", "2*1", "1,5", ",", "''",
    "-", "+3", "1d3", "0x10", "\t", "é", "sol_se", "sol_and_acc", "RANDOM_GROUP", "OPTION",
]

OPTION_LINES = [
    "OPTION type 0.75", "OPTION type 0.5", "OPTION type x", "OPTION sol_type acc", "OPTION sol_type sol_se",
    "OPTION mat 3", "OPTION mat 2", "OPTION mat -1", "OPTION readOrigId", "OPTION c_val 1e300",
    "OPTION c_val 0", "OPTION c_val -2", "OPTION end 1", "OPTION c_val", "OPTION " + "x " * 600,
]

TOKEN = re.compile(rb"[^ \t\n]+")


def mutate(data, rng):
    """One random mutation of the bytes of a text file."""
    lines = data.split(b"\n")
    kind = rng.randrange(12)
    if kind <= 3:  # replace a word by a chosen value
        tokens = list(TOKEN.finditer(data))
        if tokens:
            t = rng.choice(tokens)
            return data[:t.start()] + rng.choice(VALUES).encode() + data[t.end():]
    elif kind == 4:  # delete or repeat a word
        tokens = list(TOKEN.finditer(data))
        if tokens:
            t = rng.choice(tokens)
            middle = b"" if rng.random() < 0.5 else t.group() + b" " + t.group()
            return data[:t.start()] + middle + data[t.end():]
    elif kind == 5:  # delete a line
        if len(lines) > 1:
            del lines[rng.randrange(len(lines))]
    elif kind == 6:  # repeat a line
        i = rng.randrange(len(lines))
        lines.insert(i, lines[i])
    elif kind == 7:  # swap two lines
        i, j = rng.randrange(len(lines)), rng.randrange(len(lines))
        lines[i], lines[j] = lines[j], lines[i]
    elif kind == 8:  # lines of blanks, now and then very many
        count = rng.choice([1, 2, 5, 40000])
        lines[rng.randrange(len(lines)):0] = [b" " * rng.randrange(1, 4)] * count
    elif kind == 9:  # a stray byte
        if data:
            i = rng.randrange(len(data))
            byte = bytes([rng.choice([0, 9, 13, 32, 35, 42, 44, 47, 48, 57, 120, 255])])
            return data[:i] + byte + data[i + rng.randrange(2):]
    elif kind == 10:  # cut the file
        return data[:rng.randrange(len(data) + 1)]
    else:  # a line of garbage or an OPTION line
        line = rng.choice(OPTION_LINES) if rng.random() < 0.5 else rng.choice(VALUES) + " " + rng.choice(VALUES)
        lines.insert(rng.randrange(len(lines) + 1), line.encode())
    return b"\n".join(lines)


def prepare(work, rng):
    """Copies a seed into work, damages it; returns the parameter file name and a description."""
    directory, parfile, pedigree, solutions = rng.choice(SEEDS)
    for name in os.listdir(directory):
        if not name.startswith("expected_"):
            shutil.copy(os.path.join(directory, name), work)
    targets = rng.sample([parfile, pedigree, solutions], rng.choice([1, 1, 2]))
    for name in targets:
        path = os.path.join(work, name)
        with open(path, "rb") as f:
            data = f.read()
        for _ in range(rng.choice([1, 1, 2, 3])):
            data = mutate(data, rng)
        with open(path, "wb") as f:
            f.write(data)
    return parfile, "%s %s: %s" % (os.path.basename(directory), parfile, " ".join(targets))


def classify(status, out, err):
    if re.search(rb"AddressSanitizer|LeakSanitizer|runtime error:", err):
        return "sanitizer"
    if status is None:
        return "timeout"
    if status not in (0, 1):
        return "status %d" % status
    if status == 1 and not out.strip():
        return "silent stop"
    return None


def one_run(index, args):
    rng = random.Random(args.seed * 1000003 + index)
    work = tempfile.mkdtemp(prefix="nordeva-fuzz-")
    try:
        parfile, description = prepare(work, rng)
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=1:hard_rss_limit_mb=4000:allocator_may_return_null=1",
                   UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
        try:
            done = subprocess.run([args.exe, parfile], cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=args.timeout, env=env)
            status, out, err = done.returncode, done.stdout, done.stderr
        except subprocess.TimeoutExpired as e:
            status, out, err = None, e.stdout or b"", e.stderr or b""
        finding = classify(status, out, err)
        if finding:
            kept = os.path.join(args.out, "%06d" % index)
            shutil.copytree(work, kept)
            with open(os.path.join(kept, "stdout"), "wb") as f:
                f.write(out)
            with open(os.path.join(kept, "stderr"), "wb") as f:
                f.write(err)
            with open(os.path.join(kept, "what"), "w") as f:
                f.write("%s\n%s\n" % (finding, description))
        return status, finding
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--exe", required=True, help="the nordeva executable")
    parser.add_argument("--runs", type=int, default=2000)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=20.0, help="seconds a run may take")
    parser.add_argument("--out", default="nordeva-fuzz-findings", help="where findings are kept")
    args = parser.parse_args()
    args.exe = os.path.abspath(args.exe)
    os.makedirs(args.out, exist_ok=True)
    counts = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for status, finding in pool.map(lambda i: one_run(i, args), range(args.runs)):
            key = finding or "exit %s" % status
            counts[key] = counts.get(key, 0) + 1
    for key in sorted(counts):
        print("%-14s %d" % (key, counts[key]))
    findings = sum(n for key, n in counts.items() if not key.startswith("exit "))
    print("%d runs, %d findings%s" % (args.runs, findings, " in " + args.out if findings else ""))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
