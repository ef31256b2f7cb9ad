"""Writes the shell tests' recordings: make_tones.py FILE SECONDS RATE F0 [CHANNELS]

A 16-bit WAV of three harmonics of F0 (each further channel a little
higher), with a quiet start, from the standard library alone so that the
tests need neither Octave nor sox.
"""
import math
import struct
import sys
import wave


def main():
    path, seconds, rate, f0 = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
    channels = int(sys.argv[5]) if len(sys.argv) > 5 else 1
    n = int(round(seconds * rate))
    frames = bytearray()
    for k in range(n):
        t = k / rate
        for c in range(channels):
            f = f0 * (1 + 0.1 * c)
            x = 0.5 * math.sin(2 * math.pi * f * t) + 0.25 * math.sin(4 * math.pi * f * t + 0.3) \
                + 0.1 * math.sin(6 * math.pi * f * t + 1)
            if t < 0.05:
                x = 0.0
            frames += struct.pack('<h', int(round(x * 20000)))
    with wave.open(path, 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


if __name__ == '__main__':
    main()
