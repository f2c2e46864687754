#!/usr/bin/python3
"""How close the refined delay comes to the truth, and whether its standard deviation says so.

Sounds made with NumPy, SoX and espeak-ng (white, pink, band-limited 300-3400 Hz, low-passed
at 5 kHz, high-passed at 2 kHz, speech, a hum with harmonics, and a pure tone), delayed
exactly by a fraction of a sample (a phase shift of the whole signal, then cut), with
independent noise 20 dB below the sound on each channel, written as wave files and run
through `bearingscope --analyze --subsample` with each weighting, in blocks of 16384.

For each sound and weighting: the median and the worst error of the refined delay over all
its blocks, the median error of the whole-sample delay, and the median standard deviation the
program reports (with the rounding of the delay as the rows write it, to 0.1 us), and the share
of the blocks whose true delay lies within one and two of it. Then the calibration: over every block here (the tone left out, which has no
delay to find) and the blocks that hold speech in the reverberant room of
bench/room_accuracy.py, the share whose true delay lies within one and within two standard
deviations of the refined delay.

usage: bench/subsample_accuracy.py [path/to/bearingscope]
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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import room_accuracy  # noqa: E402
import spoken  # noqa: E402

BLOCK = 16384
SNR_DB = 20.0
SECONDS = 2.8
# (rate, delay in samples; positive: the right channel lags)
DELAYS = [(48000, 3.3), (48000, -7.75), (48000, 12.5), (48000, 40.2), (44100, 17.6)]
# Sounds whose band is at least 1 kHz wide, which the refinement must find to within 0.02
# sample in median and 0.05 in the worst block.
WIDE = ["white", "pink", "band 300-3400 Hz", "low-pass 5 kHz", "high-pass 2 kHz", "speech"]
NARROW = ["hum 50 Hz + harmonics", "tone 1 kHz"]
SPEECH = (
    "The harbour master watched the grey ships come in through the narrow channel. "
    "Seven boats were waiting by the northern wall, and the wind was rising from the west. "
)


def sox_filtered(x, rate, effect, folder):
    src = os.path.join(folder, "src.f32")
    out = os.path.join(folder, "out.f32")
    x.astype("<f4").tofile(src)
    raw = ["-t", "raw", "-r", str(rate), "-e", "floating-point", "-b", "32", "-c", "1"]
    subprocess.run(["sox"] + raw + [src] + raw + [out] + effect, check=True, capture_output=True)
    return np.fromfile(out, dtype="<f4").astype(np.float64)


def speech(rate, n, folder):
    s = spoken.spoken(folder, rate, SPEECH)
    return np.tile(s, n // s.size + 1)[:n]


def sound(kind, rate, n, rng, folder):
    white = rng.normal(0.0, 1.0, n)
    t = np.arange(n) / rate
    if kind == "white":
        return white
    if kind == "pink":
        spectrum = np.fft.rfft(white)
        f = np.arange(spectrum.size, dtype=np.float64)
        f[0] = 1.0
        return np.fft.irfft(spectrum / np.sqrt(f), n)
    if kind == "band 300-3400 Hz":
        return sox_filtered(white, rate, ["sinc", "300-3400"], folder)
    if kind == "low-pass 5 kHz":
        return sox_filtered(white, rate, ["sinc", "-5k"], folder)
    if kind == "high-pass 2 kHz":
        return sox_filtered(white, rate, ["sinc", "2k"], folder)
    if kind == "speech":
        return speech(rate, n, folder)
    if kind == "hum 50 Hz + harmonics":
        return sum(np.sin(2 * np.pi * 50 * h * t + h) / h for h in range(1, 8))
    if kind == "tone 1 kHz":
        return np.sin(2 * np.pi * 1000 * t)
    raise ValueError(kind)


def delayed(x, delay):
    """x later by `delay` samples, exactly: a phase shift of the whole signal."""
    length = 1 << int(np.ceil(np.log2(x.size + 8192)))
    spectrum = np.fft.rfft(x, length)
    spectrum *= np.exp(-2j * np.pi * np.arange(spectrum.size) / length * delay)
    spectrum[-1] = spectrum[-1].real
    return np.fft.irfft(spectrum, length)[: x.size]


def stereo_file(path, kind, rate, delay, rng, folder):
    margin = 4096
    n = int(SECONDS * rate) + 2 * margin
    s = sound(kind, rate, n, rng, folder)
    left = s[margin:-margin]
    right = delayed(s, delay)[margin:-margin]
    noise = np.sqrt(np.mean(left**2) / 10 ** (SNR_DB / 10))
    left = left + rng.normal(0.0, noise, left.size)
    right = right + rng.normal(0.0, noise, right.size)
    scale = 12000.0 / max(np.max(np.abs(left)), np.max(np.abs(right)))
    frames = np.stack([left, right], axis=1) * scale
    with wave.open(path, "wb") as f:
        f.setnchannels(2)
        f.setsampwidth(2)
        f.setframerate(rate)
        f.writeframes(np.round(frames).astype("<i2").tobytes())


def analyze(program, path, weighting, subsample):
    """The rows of --analyze: (delay in samples, its standard deviation in samples)."""
    args = [program, "--analyze", path, "--weighting", weighting]
    out = subprocess.run(
        args + (["--subsample"] if subsample else []),
        check=True,
        capture_output=True,
        text=True,
        env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
    ).stdout
    with wave.open(path) as f:
        rate = f.getframerate()
    # The rows give the delay to 0.1 us (0.0048 sample at 48 kHz): evenly off by up to half of
    # that, which the delay as written adds to the run's own standard deviation.
    written = 1e-4 * rate / 1000.0 / np.sqrt(12.0)
    rows = []
    for row in csv.DictReader(io.StringIO(out)):
        sd = float(row["delay_sd_ms"]) * rate / 1000.0 if row["delay_sd_ms"] else float("inf")
        rows.append((float(row["delay_ms"]) * rate / 1000.0, np.hypot(sd, written)))
    return rows


def room_blocks(program, folder):
    """(error, sd) in samples of the speaking blocks of the reverberant room, both weightings."""
    rng = np.random.default_rng(2026)
    dry = room_accuracy.speech(folder)
    left, right = room_accuracy.room_recording(dry, rng)
    path = os.path.join(folder, "room.wav")
    room_accuracy.write_stereo(path, left, right)
    blocks = []
    for weighting in ("plain", "phat"):
        rows = analyze(program, path, weighting, True)
        ends = [(i + 1) * (BLOCK - 1) for i in range(len(rows))]
        loudness = [np.sqrt(np.mean(dry[max(e - BLOCK + 1, 0) : e] ** 2)) for e in ends]
        loudest = max(loudness)
        for (delay, sd), loud in zip(rows, loudness):
            if loud >= loudest / 10:
                blocks.append((weighting, delay - room_accuracy.TRUE_LAG, sd))
    return blocks


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else "build/app/bearingscope"
    rng = np.random.default_rng(23)
    calibration = []
    failures = []
    print(
        f"sub-sample delay: {SNR_DB:.0f} dB SNR, blocks of {BLOCK}, delays "
        + ", ".join(f"{d} at {r / 1000:g} kHz" for r, d in DELAYS)
    )
    print(
        f"  {'sound':<22} {'weighting':<9} {'blocks':>6} {'median':>8} {'worst':>8} "
        f"{'whole':>7} {'sd':>8} {'1 sd %':>6} {'2 sd %':>6}   (errors and sd in samples)"
    )
    with tempfile.TemporaryDirectory() as folder:
        for kind in WIDE + NARROW:
            files = []
            for rate, delay in DELAYS:
                path = os.path.join(folder, f"{len(files)}.wav")
                stereo_file(path, kind, rate, delay, rng, folder)
                files.append((path, delay))
            for weighting in ("plain", "phat"):
                errors, whole, sds = [], [], []
                for path, delay in files:
                    for (refined, sd), (rounded, _) in zip(
                        analyze(program, path, weighting, True),
                        analyze(program, path, weighting, False),
                    ):
                        errors.append(refined - delay)
                        whole.append(rounded - delay)
                        sds.append(sd)
                        if kind != "tone 1 kHz":
                            calibration.append((refined - delay, sd))
                errors = np.abs(errors)
                median, worst = np.median(errors), np.max(errors)
                whole_median = np.median(np.abs(whole))
                z = errors / np.array(sds)
                print(
                    f"  {kind:<22} {weighting:<9} {errors.size:>6} {median:>8.4f} {worst:>8.4f} "
                    f"{whole_median:>7.3f} {np.median(sds):>8.4f} {100 * np.mean(z <= 1):>6.0f} "
                    f"{100 * np.mean(z <= 2):>6.0f}"
                )
                if kind in WIDE and (median > 0.02 or worst > 0.05):
                    failures.append(f"{kind}, {weighting}: median {median:.4f}, worst {worst:.4f}")
                if median > whole_median:
                    failures.append(f"{kind}, {weighting}: worse than whole samples")
        room = room_blocks(program, folder)
    calibration += [(error, sd) for _, error, sd in room]
    z = np.array([abs(e) / s if s > 0 else np.inf for e, s in calibration])
    within1, within2 = np.mean(z <= 1.0), np.mean(z <= 2.0)
    print(
        f"  calibration over {z.size} blocks ({len(room)} of them speech in the reverberant "
        f"room): true delay within 1 sd in {100 * within1:.1f} % (60-76 % wanted), "
        f"within 2 sd in {100 * within2:.1f} % (93 % or more wanted)"
    )
    for weighting in ("plain", "phat"):
        zr = np.array([abs(e) / s for w, e, s in room if w == weighting])
        print(
            f"    reverberant room, {weighting}: within 1 sd {100 * np.mean(zr <= 1):.1f} %, "
            f"within 2 sd {100 * np.mean(zr <= 2):.1f} %"
        )
    if not 0.60 <= within1 <= 0.76 or within2 < 0.93:
        failures.append("the standard deviations are not calibrated")
    for failure in failures:
        print(f"  NOT MET: {failure}")


if __name__ == "__main__":
    main()
