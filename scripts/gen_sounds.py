#!/usr/bin/env python3
"""Synthesises the game's sound effects and music loops as WAV files.

Writes assets/Sounds/*.wav: mono, 16-bit, 22050 Hz. Effects are short
enveloped tones and noise; the two music tracks are rendered on a circular
buffer, so every note tail wraps into the start and the loop has no seam.
Python standard library only; the output is the same on every run.

Usage: scripts/gen_sounds.py [output folder]   (default: assets/Sounds)
"""
import math
import os
import struct
import sys
import wave

RATE = 22050
TAU = 2.0 * math.pi


class Noise:
    """A small deterministic white-noise source."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 2147483648.0 - 1.0


def note_hz(name):
    """'A4' -> 440 Hz; sharps as 'C#5'."""
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = names[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        semis += 1
        rest = rest[1:]
    elif rest.startswith("b"):
        semis -= 1
        rest = rest[1:]
    return 440.0 * 2.0 ** ((semis + 12 * (int(rest) - 4)) / 12.0)


def lowpass(samples, cutoff):
    a = 1.0 - math.exp(-TAU * cutoff / RATE)
    out, y = [], 0.0
    for s in samples:
        y += a * (s - y)
        out.append(y)
    return out


def mix_into(buf, start, samples, gain=1.0, wrap=False):
    n = len(buf)
    for i, s in enumerate(samples):
        k = start + i
        if wrap:
            k %= n
        elif k >= n:
            break
        buf[k] += s * gain


def attack_release(i, n, attack, release):
    """Linear fade in over `attack` samples and out over the last `release`."""
    g = 1.0
    if i < attack:
        g = i / attack
    if i > n - release:
        g = min(g, max(0.0, (n - i) / release))
    return g


# ----------------------------------------------------------------------------
# Instruments: each returns a list of floats around +-1


def pluck(freq, seconds, decay=0.35, bright=0.3):
    """A soft mallet: fundamental, a quiet octave and a faint bell partial."""
    n = int(seconds * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        env = math.exp(-t / decay) * attack_release(i, n, 40, 200)
        s = (math.sin(TAU * freq * t) + bright * math.sin(TAU * 2 * freq * t) * math.exp(-t / 0.08)
             + 0.12 * math.sin(TAU * 3.01 * freq * t) * math.exp(-t / 0.05))
        out.append(s * env)
    return out


def bell(freq, seconds, decay=0.5):
    n = int(seconds * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        env = math.exp(-t / decay) * attack_release(i, n, 20, 300)
        s = (math.sin(TAU * freq * t) + 0.35 * math.sin(TAU * 2.76 * freq * t) * math.exp(-t / 0.12)
             + 0.15 * math.sin(TAU * 5.4 * freq * t) * math.exp(-t / 0.05))
        out.append(s * env)
    return out


def music_box(freq, seconds, decay=0.6):
    n = int(seconds * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        env = math.exp(-t / decay) * attack_release(i, n, 30, 300)
        s = math.sin(TAU * freq * t) + 0.2 * math.sin(TAU * 4 * freq * t) * math.exp(-t / 0.1)
        out.append(s * env)
    return out


def pad(freqs, seconds, attack=0.4, release=0.6):
    """A warm chord: slightly detuned sine pairs with a slow swell."""
    n = int(seconds * RATE)
    a, r = int(attack * RATE), int(release * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        s = 0.0
        for f in freqs:
            s += math.sin(TAU * f * 0.998 * t) + math.sin(TAU * f * 1.002 * t + 1.0)
        out.append(s / (2 * len(freqs)) * attack_release(i, n, a, r))
    return out


def bass(freq, seconds):
    n = int(seconds * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        env = math.exp(-t / 0.5) * attack_release(i, n, 60, 400)
        out.append((math.sin(TAU * freq * t) + 0.25 * math.sin(TAU * 2 * freq * t)) * env)
    return out


def shaker(seconds, seed):
    noise = Noise(seed)
    n = int(seconds * RATE)
    raw = [noise.next() for _ in range(n)]
    # High-passed: the noise minus its low-passed self.
    low = lowpass(raw, 2500.0)
    out = []
    for i in range(n):
        t = i / RATE
        out.append((raw[i] - low[i]) * math.exp(-t / 0.03) * attack_release(i, n, 30, 60))
    return out


# ----------------------------------------------------------------------------
# Sound effects


def sweep(f0, f1, seconds, tau, harmonics=(1.0,), vibrato=0.0, attack=0.003):
    """A tone gliding exponentially from f0 to f1."""
    n = int(seconds * RATE)
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        f = f0 * (f1 / f0) ** (t / seconds)
        if vibrato:
            f *= 1.0 + vibrato * math.sin(TAU * 7.0 * t)
        phase += TAU * f / RATE
        s = sum(h * math.sin(k * phase) for k, h in enumerate(harmonics, 1))
        env = min(1.0, t / attack) * math.exp(-t / tau) * attack_release(i, n, 1, max(80, n // 5))
        out.append(s * env)
    return out


def sfx_tap():
    return sweep(1300.0, 700.0, 0.09, 0.022, (1.0, 0.15))


def sfx_click():
    a = sweep(1700.0, 1500.0, 0.05, 0.012, (1.0, 0.25))
    b = sweep(1100.0, 1000.0, 0.05, 0.01)
    out = [0.0] * int(0.07 * RATE)
    mix_into(out, 0, a)
    mix_into(out, int(0.018 * RATE), b, 0.6)
    return out


def sfx_hit():
    n = int(0.3 * RATE)
    out = [0.0] * n
    mix_into(out, 0, sweep(190.0, 70.0, 0.3, 0.07, (1.0, 0.3)))
    noise = Noise(7)
    burst = lowpass([noise.next() * math.exp(-i / (0.012 * RATE)) * min(1.0, i / 40.0)
                     for i in range(n)], 1800.0)
    mix_into(out, 0, burst, 1.2)
    mix_into(out, int(0.01 * RATE), sweep(2600.0, 2500.0, 0.2, 0.04), 0.18)
    return out


def sfx_effect():
    out = [0.0] * int(0.9 * RATE)
    for k, name in enumerate(("C6", "E6", "G6", "C7", "E7")):
        mix_into(out, int(k * 0.06 * RATE), bell(note_hz(name), 0.6, 0.18), 0.5)
    # A soft shimmer underneath.
    mix_into(out, 0, [math.sin(TAU * note_hz("G5") * i / RATE) * 0.15 *
                      math.sin(math.pi * i / (0.8 * RATE)) for i in range(int(0.8 * RATE))])
    return out


def sfx_ouch():
    tone = sweep(640.0, 250.0, 0.55, 0.22, (1.0, 0.45, 0.25, 0.1), vibrato=0.03, attack=0.012)
    return lowpass(tone, 2200.0)


def sfx_win():
    out = [0.0] * int(1.4 * RATE)
    for k, name in enumerate(("C5", "E5", "G5")):
        mix_into(out, int(k * 0.12 * RATE), pluck(note_hz(name), 0.5, 0.2), 0.5)
    for name in ("C5", "E5", "G5", "C6"):
        mix_into(out, int(0.36 * RATE), pluck(note_hz(name), 1.0, 0.4), 0.32)
    mix_into(out, int(0.36 * RATE), bell(note_hz("C7"), 0.9, 0.3), 0.15)
    return out


def sfx_miss():
    out = [0.0] * int(1.15 * RATE)
    soft_square = (1.0, 0.0, 0.2, 0.0, 0.06)
    notes = (("G4", 0.0, 0.28, 0.0), ("F#4", 0.3, 0.28, 0.0), ("F4", 0.6, 0.55, 0.012))
    for name, start, length, vib in notes:
        f = note_hz(name)
        tone = sweep(f, f * 0.985, length, 0.35, soft_square, vibrato=vib, attack=0.02)
        mix_into(out, int(start * RATE), lowpass(tone, 1600.0), 0.6)
    return out


# ----------------------------------------------------------------------------
# Music loops


def render_loop(bpm, bars, chords, voice):
    """Renders `bars` bars of 4/4 on a circular buffer; voice(buf, bar, chord, beat) adds notes."""
    beat = int(round(RATE * 60.0 / bpm))
    n = beat * 4 * bars
    buf = [0.0] * n
    for bar in range(bars):
        voice(buf, bar, chords[bar % len(chords)], beat)
    return buf


def seamless(buf):
    """Rotates a periodic buffer to start on a quiet upward zero crossing."""
    best, best_k = None, 0
    for k in range(1, min(len(buf), 2000)):
        if buf[k - 1] < 0.0 <= buf[k]:
            score = abs(buf[k]) + abs(buf[k - 1])
            if best is None or score < best:
                best, best_k = score, k
    return buf[best_k:] + buf[:best_k]


def bgm_01():
    """A calm walk in C: I - vi - IV - V, mallet arpeggio over a pad and bass."""
    chords = [("C4", "E4", "G4", "C3"), ("A3", "C4", "E4", "A2"), ("F3", "A3", "C4", "F2"),
              ("G3", "B3", "D4", "G2")]
    pattern = (0, 1, 2, 1, 3, 2, 1, 2)  # indexes into the chord tones, one per eighth note

    def voice(buf, bar, chord, beat):
        start = bar * 4 * beat
        tones = [note_hz(c) for c in chord[:3]]
        tones.append(tones[0] * 2)
        mix_into(buf, start, pad([t for t in tones[:3]], 4 * beat / RATE + 0.5, 0.5, 0.9), 0.22,
                 wrap=True)
        for k, idx in enumerate(pattern):
            f = tones[idx] * 2
            mix_into(buf, start + k * beat // 2, pluck(f, 0.9, 0.3, 0.25), 0.2, wrap=True)
        root = note_hz(chord[3])
        mix_into(buf, start, bass(root, 2 * beat / RATE), 0.3, wrap=True)
        mix_into(buf, start + 2 * beat, bass(root * 1.5, 2 * beat / RATE), 0.22, wrap=True)
        for k in range(4):
            mix_into(buf, start + k * beat + beat // 2, shaker(0.12, 11 + bar * 4 + k), 0.05,
                     wrap=True)
    return render_loop(90, 4, chords, voice)


def bgm_02():
    """A lighter tune: IV - V - iii - vi on a music box with a little melody."""
    chords = [("F3", "A3", "C4", "F2"), ("G3", "B3", "D4", "G2"), ("E3", "G3", "B3", "E2"),
              ("A3", "C4", "E4", "A2")]
    melody = [("C5", 0, 1.5), ("A4", 1.5, 0.5), ("C5", 2, 1), ("F5", 3, 1),
              ("D5", 0, 1.5), ("B4", 1.5, 0.5), ("D5", 2, 1), ("G5", 3, 1),
              ("B4", 0, 1), ("G4", 1, 1), ("E5", 2, 1.5), ("D5", 3.5, 0.5),
              ("C5", 0, 2), ("A4", 2, 1), ("E4", 3, 1)]

    def voice(buf, bar, chord, beat):
        start = bar * 4 * beat
        tones = [note_hz(c) for c in chord[:3]]
        mix_into(buf, start, pad(tones, 4 * beat / RATE + 0.5, 0.4, 0.9), 0.18, wrap=True)
        for k in range(8):
            f = tones[(0, 2, 1, 2)[k % 4]]
            mix_into(buf, start + k * beat // 2, pluck(f, 0.6, 0.22, 0.2), 0.14, wrap=True)
        for name, at, length in melody[bar * 4:bar * 4 + 4]:
            mix_into(buf, start + int(at * beat), music_box(note_hz(name), length * beat / RATE
                                                            + 0.6, 0.45), 0.22, wrap=True)
        root = note_hz(chord[3])
        for k in (0, 1.5, 2, 3):
            mix_into(buf, start + int(k * beat), bass(root, 0.9 * beat / RATE), 0.26, wrap=True)
    return render_loop(105, 4, chords, voice)


# ----------------------------------------------------------------------------
# Output


def write_wav(path, samples, peak):
    top = max(abs(s) for s in samples) or 1.0
    scale = peak * 32767.0 / top
    data = struct.pack("<%dh" % len(samples),
                       *(max(-32767, min(32767, int(round(s * scale)))) for s in samples))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets", "Sounds")
    os.makedirs(out_dir, exist_ok=True)
    effects = {"tap": sfx_tap, "click": sfx_click, "hit": sfx_hit, "effect": sfx_effect,
               "ouch": sfx_ouch, "win": sfx_win, "miss": sfx_miss}
    lengths = {}
    for name, fn in effects.items():
        samples = fn()
        write_wav(os.path.join(out_dir, name + ".wav"), samples, 0.7)
        lengths[name] = len(samples) / RATE
        print("%-8s %.2f s" % (name, lengths[name]))
    for name, fn in (("bgm_01", bgm_01), ("bgm_02", bgm_02)):
        samples = seamless(fn())
        write_wav(os.path.join(out_dir, name + ".wav"), samples, 0.5)
        lengths[name] = len(samples) / RATE
        print("%-8s %.2f s (loop)" % (name, lengths[name]))
    write_readme(out_dir, lengths)


USES = {
    "tap": "the aim's tap on every release (`acTouch`)",
    "click": "buttons and the settings panel (`acClick01`)",
    "hit": "the needle's impact (`acHit`)",
    "effect": "the sparkle with the ring effect (`acFx`)",
    "ouch": "a painful miss on the body (`acOuch`)",
    "win": "the win reaction (`acWin`)",
    "miss": "the miss reaction (`acMiss`)",
    "bgm_01": "background music 1 (`acBg01`): C major, 90 beats a minute, 4 bars",
    "bgm_02": "background music 2 (`acBg02`): 105 beats a minute, 4 bars",
}


def write_readme(out_dir, lengths):
    lines = [
        "# Sounds",
        "",
        "Generated by `scripts/gen_sounds.py` (run it from the repository root; it rewrites "
        "every file here, this README included). Do not edit these files by hand.",
        "",
        "All files are mono 16-bit PCM WAV at 22050 Hz. Effects peak at 70 % of full scale, "
        "music at 50 %.",
        "",
        "| File | Length (s) | Use |",
        "|---|---|---|",
    ]
    for name, seconds in lengths.items():
        lines.append("| `%s.wav` | %.2f | %s |" % (name, seconds, USES[name]))
    lines += [
        "",
        "The two music files are exact loops: a whole number of bars, every note tail wrapped "
        "into the start, and the cut placed on a quiet rising zero crossing. Set the music "
        "source to loop and the seam is inaudible.",
    ]
    with open(os.path.join(out_dir, "README.md"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
