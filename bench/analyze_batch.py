#!/usr/bin/python3
"""Measures `bearingscope --analyze` on many files and prints the figures side by side.

- Throughput on many files: forty one-minute files at 44100 samples/s analyzed with --jobs 1
  and --jobs 2, as multiples of real time, and the ratio of the two.
- Per file against a NumPy peer: the time per file of the forty on one job (process start
  shared among them) against a minimal NumPy analysis of the same blocks (read the file, rfft both channels of
  each 16384-sample block, cross spectrum, irfft, peak), both the fastest of three runs.
- Peak memory: the largest resident set of the program on 1,000 one-minute files (hard links
  of one file, at 8000 samples/s to keep the run short) against one of them.

The files are noise with the right channel 10 samples behind the left, made in a temporary
folder and removed at the end.

usage: bench/analyze_batch.py path/to/bearingscope
(Debian's python3 with python3-numpy, hence /usr/bin/python3, and GNU time.)
"""

import os
import subprocess
import sys
import tempfile
import time
import wave

import numpy as np

BLOCK = 16384
LAG = 10


def write_noise(path, rate, seconds):
    rng = np.random.default_rng(1)
    frames = rate * seconds
    source = rng.integers(-8000, 8001, frames + LAG, dtype=np.int16)
    stereo = np.empty((frames, 2), dtype=np.int16)
    stereo[:, 0] = source[LAG:]
    stereo[:, 1] = source[:frames]
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(stereo.tobytes())


def run_program(program, args):
    """Wall seconds, peak resident kilobytes and processor seconds of one run. GNU time starts the program: a
    child forked from this Python would count Python's own memory as the program's peak."""
    started = time.perf_counter()
    run = subprocess.run(["/usr/bin/time", "-f", "%M %U %S", program, "--analyze", *args, "--quiet"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - started
    if run.returncode != 0:
        sys.exit(f"{program} --analyze {' '.join(args[:3])} ... failed: {run.stderr}")
    peak, user, system = run.stderr.split()[-3:]
    return seconds, int(peak), float(user) + float(system)


def timed(call, *args):
    """Wall and processor seconds of a call."""
    started, processor = time.perf_counter(), time.process_time()
    call(*args)
    return time.perf_counter() - started, time.process_time() - processor


def fastest(call, repeat=3):
    return min(call() for _ in range(repeat))


def numpy_peer(path):
    with wave.open(path, "rb") as sound:
        samples = np.frombuffer(sound.readframes(sound.getnframes()), dtype=np.int16)
    pairs = samples.reshape(-1, 2)
    delays = []
    for start in range(0, len(pairs) - BLOCK + 1, BLOCK):
        left = pairs[start : start + BLOCK, 0].astype(np.float64)
        right = pairs[start : start + BLOCK, 1].astype(np.float64)
        lags = np.fft.irfft(np.fft.rfft(left) * np.conj(np.fft.rfft(right)), BLOCK)
        delays.append(int(np.argmax(np.abs(lags))))
    return delays


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    program = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="bs_bench_batch_") as folder:
        minute = os.path.join(folder, "minute.wav")
        write_noise(minute, 44100, 60)
        # Forty minutes of sound, so that the program's start (some 30 ms, which no number of
        # jobs shortens) is a small share of the run, as it is of any archive worth two jobs.
        many = [os.path.join(folder, f"many{i}.wav") for i in range(40)]
        for path in many:
            os.link(minute, path)
        sound = 60.0 * len(many)
        one_job, _, one_job_cpu = min(run_program(program, [*many, "--jobs", "1"]) for _ in range(3))
        two_jobs = min(run_program(program, [*many, "--jobs", "2"])[0] for _ in range(3))
        print(f"{len(many)} one-minute files at 44100 samples/s on {os.cpu_count()} cores, "
              f"fastest of 3 runs")
        print(f"  --jobs 1                     {sound / one_job:9.0f} times real time")
        print(f"  --jobs 2                     {sound / two_jobs:9.0f} times real time")
        print(f"two jobs / one job: {one_job / two_jobs:.2f}")

        # Processor time as well as wall time: on a machine shared with other work the
        # processor seconds still compare the two.
        peer_seconds, peer_cpu = min(timed(numpy_peer, minute) for _ in range(3))
        print(f"one one-minute file (bearingscope: the {len(many)} on one job, per file)")
        print(f"  bearingscope --analyze       {one_job / len(many) * 1e3:9.1f} ms, "
              f"{one_job_cpu / len(many) * 1e3:7.1f} ms of processor")
        print(f"  NumPy rfft/irfft peer        {peer_seconds * 1e3:9.1f} ms, "
              f"{peer_cpu * 1e3:7.1f} ms of processor")
        print(f"NumPy peer / bearingscope: {peer_seconds / (one_job / len(many)):.2f}, "
              f"in processor time {peer_cpu / (one_job_cpu / len(many)):.2f}")

        small = os.path.join(folder, "small.wav")
        write_noise(small, 8000, 60)
        archive = os.path.join(folder, "archive")
        os.mkdir(archive)
        for i in range(1000):
            os.link(small, os.path.join(archive, f"{i:04d}.wav"))
        _, one_file_kb, _ = run_program(program, [small])
        archive_seconds, archive_kb, _ = run_program(program, [archive])
        print(f"peak memory, one-minute files at 8000 samples/s ({archive_seconds:.0f} s for 1,000)")
        print(f"  one file                     {one_file_kb / 1024:9.1f} MB")
        print(f"  1,000 files                  {archive_kb / 1024:9.1f} MB")
        print(f"1,000 files / one file: {archive_kb / one_file_kb:.2f}")


if __name__ == "__main__":
    main()
