#!/usr/bin/python3
"""How well `bearingscope --analyze FILE --array A.ini` finds directions and fixes, beside a
NumPy SRP-PHAT that reads the same files.

1. Free field: a square of four transducers 0.5 m apart, a far source at 36 azimuths every
   10 degrees, white noise and espeak-ng speech, independent noise on every channel 10 dB
   below the sound, 48000 per second, blocks of 16384. The median azimuth error, the share
   of blocks within 3 degrees, and the blocks whose front and back are wrong (off by more
   than 90 degrees). For speech, only the blocks that hold it.
2. A reverberant room by the image method (8 x 6 x 3 m, walls that give an RT60 of 0.4 s
   by Sabine's formula), the square in the middle, speech from 2.5 m at 8 azimuths, 10 dB
   SNR: the share of the speech blocks within 5 degrees.
3. Two pairs 2 m wide and 100 m apart, each a group, a source of noise from 100 Hz to 2 kHz
   100 to 500 m from their midpoint in front of them, 20 dB SNR: the median fix error over the range, and
   how often the stated two-sigma ellipse holds the truth.

Each sound reaches each transducer with its own delay, to a fraction of a sample (by the
phase of each bin of a long transform), and the blocks of the program and the peer are the
same: back to back from the start of the file.

usage: bench/array_accuracy.py [path/to/bearingscope]
(ARRAY_ONLY_FIXES=1 runs the third alone; ARRAY_DEBUG=1 lists each fix beside its truth;
ARRAY_KEEP=FOLDER writes the sounds and arrays there and keeps them, so that two builds can be
run on the very same files and their rows compared.)
(Debian's python3 with python3-numpy and python3-scipy, hence /usr/bin/python3; espeak-ng and sox.)
"""

import contextlib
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

RATE = 48000
BLOCK = 16384
SPEED = 343.0
SQUARE = np.array([[0.0, 0.0], [0.5, 0.0], [0.5, 0.5], [0.0, 0.5]]) - 0.25
PAIRS = np.array([[-1.0, 0.0], [1.0, 0.0], [99.0, 0.0], [101.0, 0.0]])
SEGMENT_BLOCKS = 3
# The far source of the fixes: noise of 100 Hz to 2 kHz, as an engine sounds from afar.
ENGINE_BAND = scipy.signal.butter(4, [100, 2000], btype="bandpass", fs=RATE, output="sos")


def toward(azimuth_deg):
    """The unit vector of a compass azimuth: 0 along +y, clockwise."""
    a = np.radians(azimuth_deg)
    return np.array([np.sin(a), np.cos(a)])


def speech(folder, seconds):
    dry = spoken.spoken(folder, RATE, spoken.TEXT * 4)
    repeats = int(np.ceil(seconds * RATE / dry.size))
    return np.tile(dry, repeats)


def delayed(source, delays, length):
    """`length` samples of the source delayed by each of `delays` samples (0 or more, below the
    source's extra length), by the phase of each bin: no wrap reaches the samples taken."""
    pad = source.size - length
    spectrum = np.fft.rfft(source)
    bins = np.arange(spectrum.size)
    out = []
    for d in delays:
        shifted = np.fft.irfft(spectrum * np.exp(-2j * np.pi * bins * d / source.size), source.size)
        out.append(shifted[pad : pad + length])
    return np.stack(out)


def with_noise(channels, rng, snr_db, reference=None):
    """Independent noise on each channel, snr_db below the channel's sound (or `reference`)."""
    noisy = []
    for channel in channels:
        rms = reference if reference is not None else np.sqrt(np.mean(channel**2))
        noisy.append(channel + rng.normal(0.0, rms / 10 ** (snr_db / 20), channel.size))
    return np.stack(noisy)


def write_wave(path, channels):
    scale = 20000.0 / np.max(np.abs(channels))
    frames = np.round(channels.T * scale).astype("<i2")
    with wave.open(path, "wb") as f:
        f.setnchannels(channels.shape[0])
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(frames.tobytes())
    return frames.T.astype(np.float64)


def write_array(path, places, groups=()):
    with open(path, "w") as f:
        f.write(f"[transducers]\nspeed_of_sound = {SPEED:g}\n[array]\n")
        for x, y in places:
            f.write(f"transducer = {x:.4f}, {y:.4f}\n")
        for group in groups:
            f.write("group = " + ", ".join(str(c) for c in group) + "\n")


def program_rows(program, sound, array):
    out = subprocess.run(
        [program, "--analyze", sound, "--array", array, "--block-size", str(BLOCK), "--quiet"],
        check=True,
        capture_output=True,
        text=True,
    ).stdout
    return list(csv.DictReader(io.StringIO(out)))


def far_field(source, azimuths, places, rng, snr_db, reference=None):
    """Each azimuth a segment of SEGMENT_BLOCKS blocks cut from the source in turn."""
    length = SEGMENT_BLOCKS * BLOCK
    pad = 1024
    segments = []
    for i, azimuth in enumerate(azimuths):
        piece = source[i * length : (i + 1) * length + pad]
        # A transducer nearer the source hears it earlier: delays from the earliest.
        arrival = -(places @ toward(azimuth)) / SPEED * RATE
        segments.append(delayed(piece, arrival - arrival.min() + 8, length))
    return with_noise(np.concatenate(segments, axis=1), rng, snr_db, reference)


class SrpPhat:
    """The steered response power with the phase transform over all pairs of a group,
    evaluated exactly from the cross spectra: a 2-degree grid, then 0.02 degrees around the
    best cell. Far field; azimuths as the program's."""

    def __init__(self, places):
        self.places = places
        self.pairs = [(i, j) for i in range(len(places)) for j in range(i + 1, len(places))]
        self.bins = np.arange(BLOCK // 2 + 1)

    def power(self, cross, azimuths):
        u = np.stack([np.sin(np.radians(azimuths)), np.cos(np.radians(azimuths))])
        arrival = -(self.places @ u) / SPEED * RATE  # transducers x azimuths, samples
        total = np.zeros(len(azimuths))
        for p, (i, j) in enumerate(self.pairs):
            lag = arrival[j] - arrival[i]  # j behind i
            phase = np.exp(2j * np.pi * np.outer(lag, self.bins) / BLOCK)
            total += np.real(phase @ cross[p])
        return total

    def azimuth(self, block):
        spectra = np.fft.rfft(block - block.mean(axis=1, keepdims=True), axis=1)
        cross = []
        for i, j in self.pairs:
            c = np.conj(spectra[i]) * spectra[j]
            cross.append(c / np.maximum(np.abs(c), 1e-12))
        cross = np.array(cross)
        coarse = np.arange(0.0, 360.0, 2.0)
        best = coarse[np.argmax(self.power(cross, coarse))]
        fine = best + np.arange(-2.0, 2.0001, 0.02)
        return float(np.mod(fine[np.argmax(self.power(cross, fine))], 360.0))


def angle_error(a, b):
    d = np.abs(np.mod(np.asarray(a) - np.asarray(b), 360.0))
    return np.minimum(d, 360.0 - d)


def block_truth(azimuths, count):
    return np.array([azimuths[k // SEGMENT_BLOCKS] for k in range(count)])


def loud_blocks(dry, count, floor_db=20.0):
    """Blocks whose dry sound is within floor_db of the loudest block's: those that hold speech."""
    levels = np.array([np.sqrt(np.mean(dry[k * BLOCK : (k + 1) * BLOCK] ** 2)) for k in range(count)])
    return levels >= levels.max() / 10 ** (floor_db / 20)


def report_directions(name, truth, program, peer, keep, within):
    rows = []
    for who, found in (("bearingscope", program), ("numpy SRP-PHAT", peer)):
        error = angle_error(found[keep], truth[keep])
        rows.append(
            f"  {who:<15} median {np.median(error):6.3f} deg, within {within} deg "
            f"{100 * np.mean(error <= within):5.1f} %, front/back wrong in {int(np.sum(error > 90))}"
        )
    print(f"{name}: {int(np.sum(keep))} blocks")
    print("\n".join(rows))


def directions(program, folder, name, channels, places, truth):
    sound = os.path.join(folder, name + ".wav")
    array = os.path.join(folder, name + ".ini")
    samples = write_wave(sound, channels)
    write_array(array, places)
    rows = program_rows(program, sound, array)
    found = np.array([float(r["azimuth_deg"]) if r["azimuth_deg"] else np.nan for r in rows])
    peer = SrpPhat(places)
    blocks = [samples[:, k * BLOCK : (k + 1) * BLOCK] for k in range(len(rows))]
    theirs = np.array([peer.azimuth(block) for block in blocks])
    return found, theirs, truth[: len(rows)]


def image_method_room(places, source, rng):
    """Room responses of each transducer (on the plane 1.5 m up) to the source, by the image
    method of Allen and Berkley, each image a windowed sinc at its fractional delay."""
    room = np.array([8.0, 6.0, 3.0])
    rt60 = 0.4
    volume, surface = np.prod(room), 2 * (room[0] * room[1] + room[0] * room[2] + room[1] * room[2])
    beta = np.sqrt(1.0 - 0.161 * volume / (surface * rt60))
    longest = 0.3 * SPEED  # metres of path kept: 0.3 s, 60 dB x 0.75 down
    orders = [int(np.ceil(longest / (2 * side))) + 1 for side in room]
    n = [np.arange(-o, o + 1) for o in orders]
    responses = []
    src = np.array([source[0], source[1], 1.5])
    taps = np.arange(-16, 17)
    length = int(0.32 * RATE) + 64
    for px, py in places:
        mic = np.array([px, py, 1.5])
        response = np.zeros(length)
        for qx in (0, 1):
            for qy in (0, 1):
                for qz in (0, 1):
                    nx, ny, nz = np.meshgrid(n[0], n[1], n[2], indexing="ij")
                    image = np.stack(
                        [
                            (1 - 2 * qx) * src[0] + 2 * nx * room[0],
                            (1 - 2 * qy) * src[1] + 2 * ny * room[1],
                            (1 - 2 * qz) * src[2] + 2 * nz * room[2],
                        ],
                        axis=-1,
                    ).reshape(-1, 3)
                    bounces = sum(
                        np.abs(m - q) + np.abs(m) for m, q in ((nx, qx), (ny, qy), (nz, qz))
                    ).reshape(-1)
                    distance = np.linalg.norm(image - mic, axis=1)
                    keep = distance < longest
                    delay = distance[keep] / SPEED * RATE + 32
                    gain = beta ** bounces[keep] / (4 * np.pi * distance[keep])
                    whole = np.floor(delay).astype(int)
                    frac = delay - whole
                    at = whole[:, None] + taps[None, :]
                    x = taps[None, :] - frac[:, None]
                    weights = np.sinc(x) * (0.5 + 0.5 * np.cos(np.pi * x / 17))
                    response += np.bincount(
                        at.reshape(-1), (gain[:, None] * weights).reshape(-1), minlength=length
                    )[:length]
        responses.append(response)
    return np.stack(responses)


def room(program, folder, rng, dry):
    azimuths = np.arange(0.0, 360.0, 45.0) + 5.0
    centre = np.array([4.0, 3.0])
    length = SEGMENT_BLOCKS * BLOCK
    segments, quiet = [], []
    for i, azimuth in enumerate(azimuths):
        source = centre + 2.5 * toward(azimuth)
        responses = image_method_room(SQUARE + centre, source, rng)
        piece = dry[i * length : i * length + length + responses.shape[1]]
        tail = responses.shape[1]
        wet = np.stack([scipy.signal.fftconvolve(piece, r)[tail : tail + length] for r in responses])
        segments.append(wet)
        quiet.append(piece[responses.shape[1] : responses.shape[1] + length])
    channels = np.concatenate(segments, axis=1)
    channels = with_noise(channels, rng, 10.0, np.sqrt(np.mean(channels**2)))
    truth = block_truth(azimuths, channels.shape[1] // BLOCK)
    found, theirs, truth = directions(program, folder, "room", channels, SQUARE, truth)
    keep = loud_blocks(np.concatenate(quiet), len(truth))
    name = "reverberant room (image method, RT60 0.4 s), speech, 10 dB SNR"
    report_directions(name, truth, found, theirs, keep, 5)
    return found, theirs, truth, keep


def fixes(program, folder, rng):
    count = 40
    ranges = rng.uniform(100.0, 500.0, count)
    bearings = rng.uniform(-60.0, 60.0, count)
    middle = np.array([50.0, 0.0])
    sources = middle + ranges[:, None] * np.stack([toward(b) for b in bearings])
    length = SEGMENT_BLOCKS * BLOCK
    segments = []
    for source in sources:
        arrival = np.linalg.norm(PAIRS - source, axis=1) / SPEED * RATE
        piece = scipy.signal.sosfilt(
            ENGINE_BAND, rng.normal(0.0, 1.0, length + int(arrival.max() - arrival.min()) + 1024)
        )
        heard = delayed(piece, arrival - arrival.min() + 8, length)
        heard /= np.linalg.norm(PAIRS - source, axis=1)[:, None]
        segments.append(with_noise(heard, rng, 20.0))
    channels = np.concatenate(segments, axis=1)
    sound = os.path.join(folder, "pairs.wav")
    array = os.path.join(folder, "pairs.ini")
    write_wave(sound, channels)
    write_array(array, PAIRS, [(1, 2), (3, 4)])
    rows = [r for r in program_rows(program, sound, array) if r["group"] == "1"]
    errors, held, missing = [], 0, 0
    for k, row in enumerate(rows):
        truth = sources[k // SEGMENT_BLOCKS]
        if not row["x_m"]:
            missing += 1
            continue
        miss = np.array([float(row["x_m"]), float(row["y_m"])]) - truth
        errors.append(np.linalg.norm(miss) / np.linalg.norm(truth - middle))
        major = toward(float(row["ellipse_angle_deg"]))
        minor = np.array([major[1], -major[0]])
        a, b = float(row["ellipse_major_m"]), float(row["ellipse_minor_m"])
        # The ellipse is written to the centimetre: no axis is taken as less than half of one.
        a, b = max(a, 0.005), max(b, 0.005)
        held += (miss @ major / a) ** 2 + (miss @ minor / b) ** 2 <= 1.0
        if os.environ.get("ARRAY_DEBUG"):
            print(k, truth.round(2), *(row[c] for c in ("x_m", "y_m", "ellipse_major_m")),
                  row["ellipse_minor_m"], row["ellipse_angle_deg"], row["azimuth_sd_deg"])
    print(f"two pairs 100 m apart, noise of 0.1-2 kHz 100 to 500 m away, 20 dB SNR: {len(rows)} blocks")
    print(
        f"  bearingscope    median fix error {100 * np.median(errors):5.2f} % of the range, "
        f"2-sigma ellipse holds the truth in {100 * held / max(len(errors), 1):5.1f} % of "
        f"{len(errors)} fixes, {missing} blocks without a fix"
    )


def workspace():
    kept = os.environ.get("ARRAY_KEEP")
    if kept:
        os.makedirs(kept, exist_ok=True)
        return contextlib.nullcontext(kept)
    return tempfile.TemporaryDirectory()


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else "build/app/bearingscope"
    rng = np.random.default_rng(2026)
    if os.environ.get("ARRAY_ONLY_FIXES"):
        with workspace() as folder:
            fixes(program, folder, rng)
        return
    azimuths = np.arange(0.0, 360.0, 10.0)
    blocks = len(azimuths) * SEGMENT_BLOCKS
    with workspace() as folder:
        white = rng.normal(0.0, 1.0, (blocks + 1) * BLOCK + 2048)
        channels = far_field(white, azimuths, SQUARE, rng, 10.0)
        truth = block_truth(azimuths, blocks)
        found, theirs, truth = directions(program, folder, "white", channels, SQUARE, truth)
        everything = np.ones(len(truth), bool)
        name = "free field, square of four at 0.5 m, white noise, 10 dB SNR"
        report_directions(name, truth, found, theirs, everything, 3)

        dry = speech(folder, (blocks + 12) * BLOCK / RATE + 10)
        rms = np.sqrt(np.mean(dry[: blocks * BLOCK] ** 2))
        channels = far_field(dry, azimuths, SQUARE, rng, 10.0, rms)
        found, theirs, truth = directions(program, folder, "speech", channels, SQUARE, truth)
        keep = loud_blocks(dry[1024:], len(truth))
        name = "free field, square of four at 0.5 m, speech, 10 dB SNR"
        report_directions(name, truth, found, theirs, keep, 3)

        room(program, folder, rng, dry[blocks * BLOCK // 2 :])
        fixes(program, folder, rng)


if __name__ == "__main__":
    main()
