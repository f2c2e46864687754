"""Speech for the accuracy figures: espeak-ng's voice, resampled by SoX.

(Debian's python3 with python3-numpy, hence /usr/bin/python3; espeak-ng and sox.)
"""

import os
import subprocess
import wave

import numpy as np

TEXT = (
    "The harbour master watched the grey ships come in through the narrow channel. "
    "Seven boats were waiting by the northern wall, and the wind was rising from the west. "
    "Please keep the engines running until the pilot has come aboard. "
    "We measured the depth twice this morning, and the tide will turn at half past four. "
    "Nobody heard the bell across the water, but the gulls were loud all afternoon. "
)


def spoken(folder, rate, text):
    """`text` read by espeak-ng at 150 words a minute, `rate` samples a second of 16 bits,
    as floats; its files are made in `folder`."""
    raw = os.path.join(folder, "speech_raw.wav")
    out = os.path.join(folder, "speech.wav")
    subprocess.run(["espeak-ng", "-s", "150", "-w", raw, text], check=True)
    subprocess.run(["sox", raw, "-r", str(rate), "-b", "16", "-c", "1", out], check=True)
    with wave.open(out) as f:
        return np.frombuffer(f.readframes(f.getnframes()), dtype="<i2").astype(np.float64)
