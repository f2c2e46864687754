#!/usr/bin/python3
"""The figures of `--analyze` in one table, each beside its floor and a peer, as ratios.

- Ten minutes of stereo noise at 44100 samples/s on one job, plain and with the phase
  transform: the program's processor time (user + system, the process's start included)
  against the bare FFTW transforms of its 1,615 blocks (two r2c and one c2r of 16384 points
  each), planned as the analysis plans them (estimated, in place) and as the fastest FFTW
  offers (measured, apart; a second or two of planning that no one-off analysis can afford).
  Peer: a NumPy analysis of the same blocks (bench/peer_correlate.py), its processor time.
- Two jobs on that one file against one job, in wall time. Peer: two one-job runs of the
  file at once against one, which is what the machine gives two independent jobs.
- The start of `--analyze` on a one-second file: the program's processor time less the
  transforms of its two blocks, with the plans that an earlier run kept (as every run after a
  machine's first finds them), and for a first run, which searches its plans. Peer:
  bench/peer_startup, the least program on libsndfile and FFTW that does the same, searching
  its plans.
- The resident memory of the ten-minute run on one and on two jobs.
- The figures of the other benchmarks, each against the floor in its own program: the
  listening station per second of sound, the equalizer and the wave writer per buffer, the
  correlator per block; so that, beside a base build, nothing else is seen to get slower.

The runs keep their plans in a cache folder of the bench's own (XDG_CACHE_HOME), which a first
run of each build fills; the user's cache is left alone.

The machine may be shared: every figure is taken in several rounds, the program and its floor
next to each other in each, and the table gives the median ratio and its range over the
rounds. With --base DIR (a build of the commit before, as bench/build_base.sh makes it) the
same figures of that build are taken in the same rounds, alternating with this one's.

usage: bench/analyze_figures.py [--rounds N] [--other-rounds N] [--base BUILD_DIR] BUILD_DIR
(Debian's python3 with python3-numpy, hence /usr/bin/python3.)
"""

import argparse
import io
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer_correlate  # noqa: E402  (the NumPy peer and the noise file)

RATE = 44100
BLOCK = 16384
TEN_MINUTES = 600


def blocks_of(frames, block=BLOCK, buffer=1024):
    """Blocks the analysis runs on a file: each holds block - 1 pairs and starts where a
    buffer of 1024 frames does, the first buffer after the last one's end."""
    step = -(-(block - 1) // buffer) * buffer
    return 0 if frames < block - 1 else (frames - (block - 1)) // step + 1


# Where the runs keep their plans; set in main().
CACHE_ENV = dict(os.environ)
# A first run's: a cache folder that cannot be made, so that every run searches its plans.
FIRST_RUN_ENV = dict(os.environ)


def run(command, env=None):
    """Wall seconds and processor seconds (user + system) of one run."""
    started = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             env=env if env is not None else CACHE_ENV)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - started
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(command)} failed with status {os.waitstatus_to_exitcode(status)}")
    return wall, usage.ru_utime + usage.ru_stime


def peak_resident_mb(command):
    """Peak resident MB of one run, started by /usr/bin/time: a child of this process would
    report this process's own peak (the NumPy arrays of the files and the peer), which the
    kernel carries over a fork and an exec."""
    with tempfile.NamedTemporaryFile(mode="r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, *command], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=CACHE_ENV)
        return int(report.read().split()[-1]) / 1024


def at_once(commands):
    """Wall seconds until every one of the commands, started together, has ended."""
    started = time.perf_counter()
    children = [subprocess.Popen(c, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 env=CACHE_ENV) for c in commands]
    for child in children:
        if child.wait() != 0:
            sys.exit(f"{' '.join(child.args)} failed")
    return time.perf_counter() - started


def floors_ms(build):
    """Processor ms of the bare transforms of ten minutes' blocks: (estimated in place,
    measured apart)."""
    output = subprocess.run(
        [os.path.join(build, "bench", "bench_analyze_throughput"),
         "--benchmark_filter=BM_FloorTransformsTenMinutes", "--benchmark_min_time=0.3",
         "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    times = {}
    for entry in json.loads(output)["benchmarks"]:
        times[entry["name"].split("/")[1]] = entry["cpu_time"] * {"ms": 1e-3, "us": 1e-6,
                                                                  "ns": 1e-9}[entry["time_unit"]]
    return times["0"] * 1e3, times["1"] * 1e3


class Program:
    def __init__(self, label, build):
        self.label = label
        self.build = build
        self.binary = os.path.join(build, "app", "bearingscope")
        self.samples = {}

    def add(self, name, value):
        self.samples.setdefault(name, []).append(value)

    def analyze(self, path, *options, env=None):
        return run([self.binary, "--analyze", path, "--quiet", *options], env)


def measure_round(programs, build, files, peer_startup, numpy_peer):
    estimated, measured = floors_ms(build)
    for program in programs:
        program.add("floor_estimated", estimated)
        program.add("floor_measured", measured)
    one_second_blocks = blocks_of(RATE)
    per_block = estimated / blocks_of(RATE * TEN_MINUTES)
    for program in programs:
        for weighting in ("plain", "phat"):
            _, cpu = program.analyze(files["ten"], "--jobs", "1", "--weighting", weighting)
            program.add(f"cpu_{weighting}", cpu * 1e3)
        one_wall = min(program.analyze(files["ten"], "--jobs", "1")[0] for _ in range(2))
        two_wall = min(program.analyze(files["ten"], "--jobs", "2")[0] for _ in range(2))
        program.add("two_jobs", one_wall / two_wall)
        command = [program.binary, "--analyze", files["ten"], "--quiet", "--jobs", "1"]
        program.add("rss_one_job", peak_resident_mb(command))
        program.add("rss_two_jobs", peak_resident_mb(command[:-1] + ["2"]))
        program.add("peer_two_jobs", 2 * one_wall / at_once([command, command]))
        start = min(program.analyze(files["one"], "--jobs", "1")[1] for _ in range(10))
        program.add("startup", start * 1e3 - one_second_blocks * per_block)
        first = min(program.analyze(files["one"], "--jobs", "1", env=FIRST_RUN_ENV)[1]
                    for _ in range(10))
        program.add("startup_first", first * 1e3 - one_second_blocks * per_block)
    peer = min(run([peer_startup, files["one"]])[1] for _ in range(10))
    for program in programs:
        program.add("peer_startup", peer * 1e3 - one_second_blocks * per_block)
    if numpy_peer:
        for weighting, phat in (("plain", False), ("phat", True)):
            started = time.process_time()
            peer_correlate.numpy_analyze(files["ten"], phat, io.StringIO())
            for program in programs:
                program.add(f"numpy_{weighting}", (time.process_time() - started) * 1e3)


# The other benchmarks: (program, measured, its floor); the ratio is measured / floor in time
# per iteration, taken from one run of the program.
OTHERS = [
    ("headless_station", "BM_StationOneSecond", "BM_FloorOneSecond"),
    ("headless_station", "BM_StationOneSecondRecording", "BM_FloorOneSecond"),
    ("equalizer", "BM_Equalizer16BandsCut", "BM_FloorFftw1024R2cC2rTwoChannels"),
    ("wave_writer", "BM_SndfileWaveWriter4096", "BM_FloorFwrite4096"),
    ("correlator", "BM_CrossCorrelate/16384", "BM_FloorTwoR2cOneC2r/16384"),
    ("correlator", "BM_CrossCorrelatePhat/16384", "BM_FloorTwoR2cOneC2r/16384"),
]


def other_ratios(build):
    ratios = {}
    for program in sorted({o[0] for o in OTHERS}):
        wanted = [o for o in OTHERS if o[0] == program]
        names = sorted({n for o in wanted for n in o[1:]})
        output = subprocess.run(
            [os.path.join(build, "bench", f"bench_{program}"),
             "--benchmark_filter=^(" + "|".join(names) + ")$", "--benchmark_min_time=0.3",
             "--benchmark_format=json"],
            check=True, capture_output=True, text=True).stdout
        times = {e["name"]: e["real_time"] for e in json.loads(output)["benchmarks"]}
        for _, measured, floor in wanted:
            ratios[measured] = times[measured] / times[floor]
    return ratios


def print_others(programs, rounds):
    print(f"other figures, time per iteration over the floor in the same program, {rounds} "
          f"rounds (median, range)")
    for _, measured, floor in OTHERS:
        cells = []
        for program in programs:
            cells.append(f"{program.label} {spread(program.samples[measured])}")
        print(f"  {measured:<34} / {floor:<36} " + "   ".join(cells))


def spread(values):
    return f"{statistics.median(values):.2f} ({min(values):.2f}-{max(values):.2f})"


def print_table(programs, rounds):
    print(f"--analyze figures, {rounds} rounds on {os.cpu_count()} cores "
          f"(median ratio, range over the rounds)")
    header = f"{'figure':<44}{'build':<7}{'measured':>12}{'floor':>12}{'peer':>12}" \
             f"  {'ratio to floor':<22}{'target':>8}{'met':>5}"
    print(header)
    print("-" * len(header))

    def row(name, program, value, floor, peer, ratios, target, met=None):
        verdict = "" if met is None else ("yes" if met else "NO")
        print(f"{name:<44}{program.label:<7}{value:>12}{floor:>12}{peer:>12}  {ratios:<22}"
              f"{target:>8}{verdict:>5}")

    for program in programs:
        s = program.samples
        for weighting, target in (("plain", 1.3), ("phat", 1.5)):
            cpu = s[f"cpu_{weighting}"]
            ratios = [c / f for c, f in zip(cpu, s["floor_estimated"])]
            measured_ratios = [c / f for c, f in zip(cpu, s["floor_measured"])]
            numpy = s.get(f"numpy_{weighting}", [float("nan")])
            row(f"ten minutes, 1 job, {weighting}, CPU ms", program,
                f"{statistics.median(cpu):.0f}", f"{statistics.median(s['floor_estimated']):.0f}",
                f"{statistics.median(numpy):.0f}", spread(ratios), f"{target}",
                statistics.median(ratios) <= target)
            row("  against measured plans (floor)", program, "",
                f"{statistics.median(s['floor_measured']):.0f}", "", spread(measured_ratios), "")
        row("one ten-minute file, 2 jobs / 1 job, wall", program, spread(s["two_jobs"]), "2.00",
            f"{statistics.median(s['peer_two_jobs']):.2f}", "", ">=1.8",
            statistics.median(s["two_jobs"]) >= 1.8)
        row("start of a one-second file, CPU ms", program,
            f"{statistics.median(s['startup']):.1f}", "0", f"{min(s['peer_startup']):.1f}",
            f"+{statistics.median(s['startup']):.1f} ms", "<=+10",
            statistics.median(s["startup"]) <= 10)
        row("  a machine's first run, plans searched", program,
            f"{statistics.median(s['startup_first']):.1f}", "0", "",
            f"+{statistics.median(s['startup_first']):.1f} ms", "")
        row("resident memory, 1 job / 2 jobs, MB", program,
            f"{statistics.median(s['rss_one_job']):.1f}/{statistics.median(s['rss_two_jobs']):.1f}",
            "", "", "", "")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--base", help="a build of the commit before, measured alongside")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--other-rounds", type=int, default=2,
                        help="rounds of the other benchmarks (0 leaves them out)")
    parser.add_argument("--no-numpy", action="store_true", help="leave out the NumPy peer")
    args = parser.parse_args()
    programs = [Program("this", args.build)]
    if args.base:
        programs.append(Program("base", args.base))
    with tempfile.TemporaryDirectory(prefix="bs_bench_figures_") as folder:
        files = {"ten": os.path.join(folder, "ten.wav"), "one": os.path.join(folder, "one.wav")}
        peer_correlate.write_noise_file(files["ten"], RATE, TEN_MINUTES)
        peer_correlate.write_noise_file(files["one"], RATE, 1)
        CACHE_ENV["XDG_CACHE_HOME"] = os.path.join(folder, "cache")
        blocked = os.path.join(folder, "no-cache")
        with open(blocked, "w") as not_a_folder:
            not_a_folder.write("a file where the cache folder would be\n")
        FIRST_RUN_ENV["XDG_CACHE_HOME"] = blocked
        for program in programs:
            program.analyze(files["ten"], "--jobs", "1")
        peer_startup = os.path.join(args.build, "bench", "peer_startup")
        for number in range(args.rounds):
            # The builds take turns at going first, so that neither always meets the same
            # state of the machine.
            order = programs if number % 2 == 0 else programs[::-1]
            measure_round(order, args.build, files, peer_startup,
                          numpy_peer=not args.no_numpy and number < 3)
        for number in range(args.other_rounds):
            for program in programs if number % 2 == 0 else programs[::-1]:
                for name, ratio in other_ratios(program.build).items():
                    program.add(name, ratio)
    print_table(programs, args.rounds)
    if args.other_rounds > 0:
        print_others(programs, args.other_rounds)


if __name__ == "__main__":
    main()
