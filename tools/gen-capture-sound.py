#!/usr/bin/env python3
"""Writes the camera window's shutter sound (src/pictures/sounds/capsnd.wav): two short
decaying noise clicks, 16-bit mono at 22050 Hz, about 7 KB."""
import math
import random
import struct
import sys
import wave

out = sys.argv[1] if len(sys.argv) > 1 else 'src/pictures/sounds/capsnd.wav'
rate = 22050
random.seed(7)
buf = [0.0] * int(rate * 0.16)
for start, length, amp in ((0.0, 0.045, 0.9), (0.075, 0.06, 0.6)):
    s, n, prev = int(start * rate), int(length * rate), 0.0
    for i in range(n):
        prev = 0.6 * prev + 0.4 * random.uniform(-1, 1)
        env = math.exp(-i / (n / 6))
        tone = math.sin(2 * math.pi * 1800 * i / rate) * 0.3
        buf[s + i] += amp * env * (prev + tone)
with wave.open(out, 'wb') as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(b''.join(struct.pack('<h', int(max(-1, min(1, v)) * 30000)) for v in buf))
