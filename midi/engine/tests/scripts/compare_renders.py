#!/usr/bin/python3
"""Compares renders of one MIDI file note by note, never sample by sample.

Usage: compare_renders.py notes MIDI OURS.wav FLUID.wav TIMIDITY.wav
       compare_renders.py song MIDI OURS.wav FLUID.wav TIMIDITY.wav
       compare_renders.py player MIDI OURS.wav FLUID.wav

"notes": every note of the file (isolated notes) is found in the renders by
its RMS envelope; its onset (relative to the first note), its duration (to
20 dB below the note's peak) and its envelope at fixed points after the onset
must agree with fluidsynth's or timidity's (the two peers differ from each
other by more than the tolerances on some notes). "song": a whole song; ours must match the strong
onsets of each peer's render as well as the other peer does, and sound as
long. "player": isolated notes as a player program sounded them, against
fluidsynth alone: as "notes" (the envelope smoothed, as a real-time player
shifts each note by a few milliseconds against the period of a low note),
each tuned note's fundamental, each note's spectrum in third octaves and its
level against the first note's. Prints one line a note and exits 1
when a tolerance is broken.
"""
import sys
import wave

import mido
import numpy as np

# The tolerances, stated once.
ONSET = 0.015      # seconds
DURATION = 0.030   # seconds
ENVELOPE_DB = 6.0  # dB, at each point below
POINTS = (0.05, 0.15, 0.30)  # seconds after the onset
SONG_LENGTH = 0.25  # seconds, the sounding length against the file's
PITCH_CENTS = 20.0  # the fundamental's frequency
SPECTRUM_DB = 8.0  # RMS distance of the third-octave bands' shares
LEVEL_DB = 6.0     # a note's peak against the first note's
SMOOTH = 0.024     # seconds, the player's envelope points are averaged over
HOP = 0.002


def load(path):
    with wave.open(path) as w:
        frames = w.readframes(w.getnframes())
        data = np.frombuffer(frames, np.int16).astype(float).reshape(-1, w.getnchannels()).mean(axis=1)
        return data, w.getframerate()


def envelope(data, rate):
    hop = int(rate * HOP)
    n = len(data) // hop
    return np.sqrt((data[:n * hop].reshape(n, hop) ** 2).mean(axis=1) + 1e-9)


def note_times(path):
    return [(start, end) for start, end, _ in player_notes(path)]


def tempo_at(mid):
    for message in mido.merge_tracks(mid.tracks):
        if message.type == 'set_tempo':
            return message.tempo
    return 500000


def measure(env, begin, end):
    lo = max(0, int((begin - 0.02) / HOP))
    hi = min(len(env), int((end + 0.8) / HOP))
    seg = env[lo:hi]
    peak = seg.max()
    above = np.where(seg > peak * 0.1)[0]
    onset = lo + above[0]
    last = lo + above[-1]
    points = []
    for p in POINTS:
        k = onset + int(p / HOP)
        points.append(20 * np.log10(env[k] / peak) if k <= last else None)
    return onset * HOP, (last - onset) * HOP, points


def compare_note(x, first_x, y, first_y):
    onset_diff = (x[0] - first_x) - (y[0] - first_y)
    problems = []
    if abs(onset_diff) > ONSET:
        problems.append('onset')
    if abs(x[1] - y[1]) > DURATION:
        problems.append('duration')
    env_diffs = [p - q for p, q in zip(x[2], y[2]) if p is not None and q is not None]
    if any(abs(d) > ENVELOPE_DB for d in env_diffs):
        problems.append('envelope')
    text = 'onset %+.3f s, duration %.3f/%.3f s, envelope %s dB' % (
        onset_diff, x[1], y[1], ' '.join('%+.1f' % d for d in env_diffs))
    return problems, text


def notes_mode(midi, ours, peers):
    notes = note_times(midi)
    renders = [envelope(*load(path)) for path in [ours] + peers]
    measured = [[measure(env, a, b) for a, b in notes] for env in renders]
    failed = False
    for i, (a, _) in enumerate(notes):
        results = [compare_note(measured[0][i], measured[0][0][0], m[i], m[0][0]) for m in measured[1:]]
        good = any(not problems for problems, _ in results)
        status = 'ok' if good else 'FAIL'
        failed |= not good
        print('note %d at %.2f s: %s' % (i, a, status))
        for name, (problems, text) in zip(('fluidsynth', 'timidity'), results):
            print('    %-10s %s %s' % (name, text, ','.join(problems)))
    return not failed


def player_notes(path):
    """(start, end, channel) of every note, in time order."""
    mid = mido.MidiFile(path)
    now, start, notes = 0.0, {}, []
    for message in mido.merge_tracks(mid.tracks):
        now += mido.tick2second(message.time, mid.ticks_per_beat, tempo_at(mid))
        if message.type == 'note_on' and message.velocity > 0:
            start[(message.channel, message.note)] = now
        elif message.type in ('note_on', 'note_off') and (message.channel, message.note) in start:
            notes.append((start.pop((message.channel, message.note)), now, message.channel))
    return sorted(notes)


def smoothed(env):
    """The envelope averaged over SMOOTH: a point's level then no longer
    depends on where a low note's period falls in the 2 ms hop."""
    k = int(SMOOTH / HOP)
    return np.sqrt(np.convolve(env ** 2, np.ones(k) / k, 'same'))


def spectrum(data, rate, onset):
    """The magnitude spectrum from 50 to 300 ms after the onset."""
    a, b = int((onset + 0.05) * rate), int((onset + 0.30) * rate)
    n = 1 << 17
    return np.abs(np.fft.rfft(data[a:b] * np.hanning(b - a), n)), np.fft.rfftfreq(n, 1.0 / rate)


def fundamental(magnitudes, freqs):
    """The fundamental by the harmonic product of the first three partials."""
    product = magnitudes.copy()
    for h in (2, 3):
        every = magnitudes[::h]
        product[:len(every)] *= every
        product[len(every):] = 0
    product[(freqs < 30) | (freqs > 4000)] = 0
    return freqs[int(np.argmax(product))]


def third_octaves(magnitudes, freqs):
    """Each third-octave band's share of the energy from 100 Hz to 13 kHz, in dB."""
    edges = 100 * 2 ** (np.arange(22) / 3)
    energy = np.array([(magnitudes[(freqs >= lo) & (freqs < hi)] ** 2).sum() for lo, hi in zip(edges, edges[1:])])
    return 10 * np.log10(energy / energy.sum() + 1e-12)


def player_mode(midi, ours, fluid):
    notes = player_notes(midi)
    loaded = [load(path) for path in (ours, fluid)]
    envs = [envelope(*sound) for sound in loaded]
    measured = []
    for env in envs:
        smooth = smoothed(env)
        rows = []
        for a, b, _ in notes:
            onset, duration, _ = measure(env, a, b)
            _, _, points = measure(smooth, a, b)
            peak = env[max(0, int((onset - 0.02) / HOP)):int((onset + duration + 0.02) / HOP) + 1].max()
            rows.append((onset, duration, points, peak))
        measured.append(rows)
    failed = False
    for i, (a, _, channel) in enumerate(notes):
        x, y = measured[0][i], measured[1][i]
        problems, text = compare_note(x, measured[0][0][0], y, measured[1][0][0])
        spectra = [spectrum(data, rate, m[i][0]) for (data, rate), m in zip(loaded, measured)]
        text += ';'
        # A drum has no pitch to compare; its spectrum is compared below.
        if channel != 9:
            pitches = [fundamental(*sp) for sp in spectra]
            cents = 1200 * np.log2(pitches[0] / pitches[1])
            if abs(cents) > PITCH_CENTS:
                problems.append('pitch')
            text += ' pitch %.1f/%.1f Hz (%+.1f cents),' % (pitches[0], pitches[1], cents)
        bands = [third_octaves(*sp) for sp in spectra]
        heard = bands[1] > bands[1].max() - 30
        distance = np.sqrt(np.mean((bands[0][heard] - bands[1][heard]) ** 2))
        if distance > SPECTRUM_DB:
            problems.append('spectrum')
        levels = [20 * np.log10(m[i][3] / m[0][3]) for m in measured]
        if abs(levels[0] - levels[1]) > LEVEL_DB:
            problems.append('level')
        failed |= bool(problems)
        print('note %d at %.2f s: %s %s third octaves %.1f dB apart, level %+.1f/%+.1f dB %s' % (
            i, a, 'ok' if not problems else 'FAIL', text, distance, levels[0], levels[1], ','.join(problems)))
    return not failed


def onsets(env):
    db = 20 * np.log10(env)
    rise = db[2:] - db[:-2]
    floor = db.max() - 40
    found = []
    for i in range(len(rise)):
        if rise[i] > 6 and db[i + 2] > floor and (not found or i - found[-1] > 10):
            found.append(i)
    return np.array(found) * HOP


def matched_share(a, b):
    """The share of b's onsets that a has within the tolerance."""
    if not len(a) or not len(b):
        return 0.0
    shift = a[0] - b[0]
    return sum(1 for t in b if np.min(np.abs(a - shift - t)) <= ONSET) / len(b)


def sounding(env):
    loud = np.where(env > env.max() * 0.01)[0]
    return (loud[-1] - loud[0]) * HOP


def song_mode(midi, ours, peers):
    envs = [envelope(*load(path)) for path in [ours] + peers]
    found = [onsets(env) for env in envs]
    ok = True
    for k, name in ((1, 'fluidsynth'), (2, 'timidity')):
        other = 3 - k
        share = matched_share(found[0], found[k])
        reference = matched_share(found[other], found[k])
        length_diff = sounding(envs[0]) - sounding(envs[k])
        good = share >= reference - 0.05 and abs(length_diff) <= SONG_LENGTH
        ok &= good
        print('%s: ours match %.0f%% of its %d onsets (the other peer %.0f%%), sounding %+.2f s %s' % (
            name, 100 * share, len(found[k]), 100 * reference, length_diff, 'ok' if good else 'FAIL'))
    return ok


if __name__ == '__main__':
    mode, midi, ours, fluid = sys.argv[1:5]
    if mode == 'player':
        sys.exit(0 if player_mode(midi, ours, fluid) else 1)
    timidity = sys.argv[5]
    if mode == 'notes':
        good = notes_mode(midi, ours, [fluid, timidity])
    else:
        good = song_mode(midi, ours, [fluid, timidity])
    sys.exit(0 if good else 1)
