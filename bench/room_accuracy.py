#!/usr/bin/python3
"""How often each weighting finds the true delay of speech in a simulated reverberant room.

Speech from espeak-ng (resampled with SoX to 44100 per second) reaches the two transducers
through a room response of its own on each channel: the direct sound, the right channel
TRUE_LAG samples behind the left, then a reverberant tail of decaying noise (RT60 0.4 s)
holding as much energy as the direct sound; independent noise is added to each channel at
10 dB below the reverberant speech. `bearingscope --analyze` runs the file with the plain
correlation and with the phase transform; a plain GCC-PHAT in NumPy runs on the same blocks.
For each, the share of the blocks that hold speech whose delay lies within one sample of
the truth.

usage: bench/room_accuracy.py [path/to/bearingscope]
(ROOM_DEBUG=1 lists every block: its end frame, loudness and the three delays.)
(Debian's python3 with python3-numpy and python3-scipy, hence /usr/bin/python3; espeak-ng and sox.)
"""

import csv
import io
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np
import scipy.signal

import spoken

RATE = 44100
BLOCK = 16384
QUARTER = BLOCK // 4
TRUE_LAG = 23  # samples, the right channel behind the left: about 10 degrees at 1.5 m
RT60 = 0.4
SNR_DB = 10.0


def speech(folder):
    return spoken.spoken(folder, RATE, spoken.TEXT * 3)


def room_response(rng, direct_at):
    """The direct sound at `direct_at`, then a tail of decaying noise of equal energy."""
    length = int(RT60 * RATE)
    response = np.zeros(direct_at + length)
    response[direct_at] = 1.0
    t = np.arange(length - 200) / RATE
    tail = rng.normal(0.0, 1.0, t.size) * np.exp(-6.91 * t / RT60)
    tail *= 1.0 / np.sqrt(np.sum(tail**2))
    response[direct_at + 200 :] = tail  # the first reflections 4.5 ms after the direct sound
    return response


def room_recording(dry, rng):
    left = scipy.signal.fftconvolve(dry, room_response(rng, 0))
    right = scipy.signal.fftconvolve(dry, room_response(rng, TRUE_LAG))
    n = min(left.size, right.size)
    left, right = left[:n], right[:n]
    noise_rms = np.sqrt(np.mean(left**2)) / 10 ** (SNR_DB / 20)
    left = left + rng.normal(0.0, noise_rms, n)
    right = right + rng.normal(0.0, noise_rms, n)
    scale = 16000.0 / max(np.max(np.abs(left)), np.max(np.abs(right)))
    return np.round(left * scale).astype(np.int16), np.round(right * scale).astype(np.int16)


def write_stereo(path, left, right):
    with wave.open(path, "wb") as f:
        f.setnchannels(2)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(np.stack([left, right], axis=1).astype("<i2").tobytes())


def program_delays(program, path, weighting):
    """Block end frame -> delay in samples, as --analyze reports them."""
    out = subprocess.run(
        [program, "--analyze", path, "--weighting", weighting],
        check=True,
        capture_output=True,
        text=True,
        env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
    ).stdout
    delays = {}
    for row in csv.DictReader(io.StringIO(out)):
        end = int(round(float(row["time_s"]) * RATE))
        delays[end] = float(row["delay_ms"]) * RATE / 1000.0
    return delays


def numpy_gcc_phat(left, right):
    """Lag of the largest magnitude within +-(BLOCK/4 - 1); positive: the right channel lags."""
    cross = np.conj(np.fft.rfft(left, BLOCK)) * np.fft.rfft(right, BLOCK)
    cross /= np.maximum(np.abs(cross), 1e-12)
    circular = np.abs(np.fft.irfft(cross, BLOCK))
    window = np.concatenate((circular[-QUARTER + 1 :], circular[:QUARTER]))
    return int(np.argmax(window)) - QUARTER + 1


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else "build/app/bearingscope"
    rng = np.random.default_rng(2026)
    with tempfile.TemporaryDirectory() as folder:
        dry = speech(folder)
        left, right = room_recording(dry, rng)
        path = os.path.join(folder, "room.wav")
        write_stereo(path, left, right)
        plain = program_delays(program, path, "plain")
        phat = program_delays(program, path, "phat")

    # A block holds speech when its dry sound is within 20 dB of the loudest block's.
    ends = sorted(plain)
    loudness = {e: np.sqrt(np.mean(dry[max(e - BLOCK + 1, 0) : e] ** 2)) for e in ends}
    loudest = max(loudness.values())
    speaking = [e for e in ends if loudness[e] >= loudest / 10 and e in phat]
    hits = {"plain": 0, "phat": 0, "numpy GCC-PHAT": 0}
    for e in speaking:
        block = slice(e - (BLOCK - 1), e)
        peer = numpy_gcc_phat(left[block].astype(np.float64), right[block].astype(np.float64))
        hits["plain"] += abs(plain[e] - TRUE_LAG) <= 1.0
        hits["phat"] += abs(phat[e] - TRUE_LAG) <= 1.0
        hits["numpy GCC-PHAT"] += abs(peer - TRUE_LAG) <= 1
        if os.environ.get("ROOM_DEBUG"):
            print(e, round(20 * np.log10(loudness[e] / loudest), 1), plain[e], phat[e], peer)
    print(
        f"reverberant room: speech, RT60 {RT60} s, reverberant = direct energy, "
        f"{SNR_DB:.0f} dB SNR, true delay {TRUE_LAG} samples, blocks of {BLOCK}"
    )
    print(f"  blocks holding speech: {len(speaking)} of {len(ends)}")
    for name, count in hits.items():
        share = 100.0 * count / max(len(speaking), 1)
        print(f"  {name:<16} within one sample in {count:3d} blocks ({share:5.1f} %)")
    if hits["phat"] < hits["numpy GCC-PHAT"]:
        print("  the phase transform found the delay in fewer blocks than the NumPy peer")


if __name__ == "__main__":
    main()
