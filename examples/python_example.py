"""Tracks a recording with lagkit and plots its f0 and voicing probability.

    python3 examples/python_example.py [recording.wav [picture.png]]

Without arguments it tracks an English voice prompt from Debian's
asterisk-core-sounds-en-wav and writes python_example.png."""

import sys
import wave

import matplotlib
matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt
import numpy as np

import lagkit

path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/asterisk/sounds/en_US_f_Allison/tt-weasels.wav"
picture = sys.argv[2] if len(sys.argv) > 2 else "python_example.png"

# A 16-bit PCM WAV file as int16 samples, one column per channel.
with wave.open(path, "rb") as w:
    if w.getsampwidth() != 2:
        sys.exit("%s: 16-bit PCM expected" % path)
    fs = w.getframerate()
    x = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, w.getnchannels())

# The first channel, read in place as int16 (no conversion copy).
f0, ap, t, pv = lagkit.track(x[:, 0], fs, lowest=60, highest=500)
print("%s: %.2f s, %d frames, %.0f %% voiced, median f0 %.1f Hz"
      % (path, len(x) / fs, len(t), 100 * np.mean(pv >= 0.5), np.nanmedian(f0)))

fig, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(6.4, 3.6), dpi=80,
                                  gridspec_kw={"height_ratios": [2, 1]})
top.plot(t, f0, ".", markersize=2, color="tab:blue")
top.set_ylabel("f0 (Hz)")
top.set_title(path.rsplit("/", 1)[-1], fontsize=10)
bottom.plot(t, pv, color="tab:green", linewidth=1)
bottom.axhline(0.5, color="gray", linewidth=0.8, linestyle="--")  # voicing=0.5
bottom.set_ylim(-0.05, 1.05)
bottom.set_ylabel("pv")
bottom.set_xlabel("time (s)")
fig.tight_layout()
fig.savefig(picture)
print("wrote", picture)
