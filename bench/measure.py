"""Timing for the benchmark scripts, on a machine that other work shares.

Every figure is a ratio of two times taken in the same round, and rounds
alternate which side goes first, so that a burst of load elsewhere lands on
both sides of one ratio rather than on one side of the comparison. A figure
is reported as the median of its rounds and their range.
"""
import os
import shutil
import statistics
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build")
MAKE_2BP = os.path.join(BUILD, "native", "make_2bp")
NATIVE = os.path.join(BUILD, "native", "ce2bp")
WINDOWS = os.path.join(BUILD, "win32", "ce2bp.exe")
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run")


def seconds(command, **options):
    """Wall time of one run of `command`, which must succeed."""
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, **options)
    return time.perf_counter() - start


def seconds_of(work):
    """Wall time of one call of `work`."""
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def fresh(folder):
    """An empty `folder`, made anew."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def read_into_cache(paths):
    for path in paths:
        with open(path, "rb") as stream:
            while stream.read(1 << 24):
                pass


def rounds(count, sides):
    """Times of each side's work in `count` rounds.

    `sides` maps a name to a function that does the work once and answers
    its seconds. Odd rounds run the sides in reverse order. Answers a dict
    of name to the list of its times, round by round.
    """
    names = list(sides)
    times = {name: [] for name in names}
    for index in range(count):
        for name in names if index % 2 == 0 else reversed(names):
            times[name].append(sides[name]())
    return times


def ratios(numerators, denominators):
    return [a / b for a, b in zip(numerators, denominators)]


def summary(values, unit="x"):
    """'1.23x (1.10-1.40)': the median and the range."""
    return f"{statistics.median(values):.2f}{unit} ({min(values):.2f}-{max(values):.2f})"


def median_ms(values):
    return f"{statistics.median(values) * 1e3:.1f} ms"


def picture(name, *make_arguments):
    """build/bench/NAME.2bp, made by make_2bp with these arguments when missing."""
    path = os.path.join(BUILD, "bench", name + ".2bp")
    if not os.path.exists(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run([MAKE_2BP, *make_arguments, path], check=True)
    return path


def optipng_bytes(pngs):
    """The bytes of `pngs` once `optipng -o2` has made each as small as it can."""
    total = 0
    with tempfile.TemporaryDirectory() as folder:
        for png in pngs:
            out = os.path.join(folder, os.path.basename(png))
            subprocess.run(["optipng", "-quiet", "-o2", "-out", out, png], check=True)
            total += os.path.getsize(out)
    return total


def corpus():
    """build/bench/corpus, the pictures the project did not draw, made when missing."""
    folder = os.path.join(BUILD, "bench", "corpus")
    if not os.path.isdir(folder):
        subprocess.run([os.path.join(ROOT, "bench", "make-corpus"), "--big", folder], check=True,
                       stdout=subprocess.DEVNULL)
    return folder


def screens(count):
    """The batch benchmark's `count` different 240 x 320 screens."""
    folder = os.path.join(BUILD, "bench", "batch", "screens")
    files = [os.path.join(folder, f"screen-{index:04d}.2bp") for index in range(count)]
    if not os.path.exists(files[-1]):
        os.makedirs(folder, exist_ok=True)
        subprocess.run([MAKE_2BP, "screens", str(count), folder], check=True)
    return files


def wine_path(path):
    """The Windows name of a Unix path: Wine maps drive Z: to the root."""
    return "Z:" + path.replace("/", "\\")
