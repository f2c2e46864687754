#!/usr/bin/python3
"""Times the correlator against two peers on the same blocks and prints the ratios.

The correlator and its floor (two FFTW r2c and one c2r) come from bench_correlator, run here;
the peers are SciPy's scipy.signal.correlate(x, y, method="fft") with the peak search, and a
minimal NumPy rfft/irfft correlation with the same search. The blocks are the ones
bench_correlator makes: 16384 samples from the same linear congruential generator, the right
channel 10 samples behind the left, the last pair zero.

usage: bench/peer_correlate.py [path/to/bench_correlator]
(Debian's python3 with python3-numpy and python3-scipy, hence /usr/bin/python3.)
"""

import json
import subprocess
import sys
import timeit

import numpy as np
import scipy.signal

N = 16384
QUARTER = N // 4
RIGHT_LAG = 10


def test_blocks(n=N, lag=RIGHT_LAG):
    state = 12345
    source = np.empty(n + lag, dtype=np.int16)
    for i in range(n + lag):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        source[i] = ((state >> 16) % 16001) - 8000
    left = np.zeros(n, dtype=np.int16)
    right = np.zeros(n, dtype=np.int16)
    left[: n - 1] = source[lag : lag + n - 1]
    right[: n - 1] = source[: n - 1]
    return left, right


def scipy_delay(left, right):
    """Lag of the largest magnitude within +-(N/4 - 1); positive: the right channel lags."""
    # Given int16, SciPy would hand back int16 and wrap the products around.
    full = scipy.signal.correlate(
        right.astype(np.float64), left.astype(np.float64), mode="full", method="fft"
    )
    zero = len(left) - 1
    window = np.abs(full[zero - QUARTER + 1 : zero + QUARTER])
    return int(np.argmax(window)) - QUARTER + 1


def numpy_delay(left, right):
    spectrum = np.conj(np.fft.rfft(left)) * np.fft.rfft(right)
    circular = np.abs(np.fft.irfft(spectrum, len(left)))
    window = np.concatenate((circular[-QUARTER + 1 :], circular[:QUARTER]))
    return int(np.argmax(window)) - QUARTER + 1


def fastest_seconds(call, repeat=15):
    timer = timeit.Timer(call)
    number, _ = timer.autorange()
    return min(t / number for t in timer.repeat(repeat=repeat, number=number))


def bench_correlator_seconds(program):
    output = subprocess.run(
        [
            program,
            "--benchmark_filter=/16384$",
            "--benchmark_min_time=0.2",
            "--benchmark_repetitions=15",
            "--benchmark_enable_random_interleaving=true",
            "--benchmark_format=json",
        ],
        check=True,
        capture_output=True,
        text=True,
    ).stdout
    fastest = {}
    for run in json.loads(output)["benchmarks"]:
        if run.get("run_type") == "iteration":
            name = run["run_name"].split("/")[0]
            seconds = run["real_time"] * 1e-9
            fastest[name] = min(seconds, fastest.get(name, seconds))
    return fastest["BM_CrossCorrelate"], fastest["BM_FloorTwoR2cOneC2r"]


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else "build/bench/bench_correlator"
    left, right = test_blocks()
    for name, delay in (("scipy", scipy_delay), ("numpy", numpy_delay)):
        if delay(left, right) != RIGHT_LAG:
            sys.exit(f"{name} peer found {delay(left, right)} samples, not {RIGHT_LAG}")

    correlator, floor = bench_correlator_seconds(program)
    peers = {
        "scipy.signal.correlate + peak": fastest_seconds(lambda: scipy_delay(left, right)),
        "numpy rfft/irfft + peak": fastest_seconds(lambda: numpy_delay(left, right)),
    }
    # The fastest of 15 runs is the least disturbed by whatever else the machine is doing.
    print(f"blocks of {N} samples, fastest of 15 runs")
    print(f"  CrossCorrelate               {correlator * 1e6:9.1f} us")
    print(f"  floor (2 r2c + 1 c2r)        {floor * 1e6:9.1f} us")
    for name, seconds in peers.items():
        print(f"  {name:<29}{seconds * 1e6:9.1f} us")
    print(f"CrossCorrelate / floor: {correlator / floor:.2f}")
    for name, seconds in peers.items():
        print(f"{name} / CrossCorrelate: {seconds / correlator:.2f}")


if __name__ == "__main__":
    main()
