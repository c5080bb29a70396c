#!/usr/bin/python3
"""Reference checks of the MIDI store's files against python3-mido.

  smf_check.py roundtrip ORIGINAL EXPORTED
      the notes (tick, ms, kind, channel, key, velocity) and tempos of the
      exported file equal mido's reading of the original; midicsv reads the
      exported file and finds every note.
  smf_check.py notes ORIGINAL PLAYED
      PLAYED has one line per note the store's player sprayed,
      "MS on|off CHANNEL KEY VELOCITY", MS from the start of playing; they
      equal mido's notes, each time within 1 ms plus 1 ms per tempo change
      before it (the player keeps whole milliseconds).
Prints OK or the first difference.
"""
import subprocess
import sys

try:
    import mido
except ImportError:
    print("python3-mido is not installed (package python3-mido)")
    sys.exit(2)


def events(path):
    """Notes and tempos of a file, merged in mido's order, with ticks and ms."""
    midi = mido.MidiFile(path)
    notes, tempos = [], []
    tick, ms, tempo = 0, 0.0, 500000
    for message in mido.merge_tracks(midi.tracks):
        tick += message.time
        ms += message.time * tempo / (midi.ticks_per_beat * 1000.0)
        if message.type == 'set_tempo':
            tempo = message.tempo
            tempos.append((tick, message.tempo))
        elif message.type in ('note_on', 'note_off'):
            kind = 'on' if message.type == 'note_on' else 'off'
            notes.append((tick, ms, kind, message.channel + 1, message.note, message.velocity, len(tempos)))
    return notes, tempos


def roundtrip(original, exported):
    notes, tempos = events(original)
    copy_notes, copy_tempos = events(exported)
    # The writer starts its track with the default tempo.
    if copy_tempos and copy_tempos[0] == (0, 500000):
        copy_tempos = copy_tempos[1:]
    if tempos != copy_tempos:
        return "tempos differ: %r != %r" % (tempos[:5], copy_tempos[:5])
    if len(notes) != len(copy_notes):
        return "%d notes, exported %d" % (len(notes), len(copy_notes))
    for a, b in zip(notes, copy_notes):
        if a[0] != b[0] or a[2:6] != b[2:6] or abs(a[1] - b[1]) > 1e-6:
            return "note %r exported as %r" % (a[:6], b[:6])
    try:
        csv = subprocess.run(['midicsv', exported], capture_output=True, text=True, check=True).stdout
    except FileNotFoundError:
        return "midicsv is not installed (package midicsv)"
    except subprocess.CalledProcessError as error:
        return "midicsv refused the export: %s" % error.stderr
    count = sum(1 for line in csv.splitlines() if ', Note_on_c,' in line or ', Note_off_c,' in line)
    if count != len(notes):
        return "midicsv found %d notes, not %d" % (count, len(notes))
    if 'End_of_file' not in csv:
        return "midicsv found no end of file"
    return None


def played(original, played_path):
    notes, _ = events(original)
    lines = [line.split() for line in open(played_path) if line.strip()]
    if len(lines) != len(notes):
        return "%d notes played, mido reads %d" % (len(lines), len(notes))
    for note, line in zip(notes, lines):
        ms = int(line[0])
        got = (line[1], int(line[2]), int(line[3]), int(line[4]))
        if got != note[2:6]:
            return "played %r where mido reads %r" % (line, note[:6])
        if abs(ms - note[1]) > 1 + note[6]:
            return "%r played at %d ms, mido reads %.3f" % (got, ms, note[1])
    return None


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ('roundtrip', 'notes'):
        print(__doc__)
        return 2
    check = roundtrip if sys.argv[1] == 'roundtrip' else played
    problem = check(sys.argv[2], sys.argv[3])
    print(problem or "OK")
    return 1 if problem else 0


sys.exit(main())
