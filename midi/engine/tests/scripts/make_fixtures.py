#!/usr/bin/python3
"""Writes the comparison songs into a folder: isolated notes of several
General MIDI programs and drums, so each note's envelope can be measured
alone; with a MIDI file and a length, also its first seconds as "song.mid".
Usage: make_fixtures.py FOLDER [MIDI SECONDS]"""
import sys

import mido

GAP = 1.2  # seconds from one note to the next


def song(path, voices, length=0.4):
    mid = mido.MidiFile(ticks_per_beat=480)
    track = mido.MidiTrack()
    mid.tracks.append(track)
    track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    channels = {}
    for channel, program, _ in voices:
        if channel != 9 and channel not in channels:
            channels[channel] = program
            track.append(mido.Message('program_change', channel=channel, program=program, time=0))
    ticks = lambda seconds: int(round(seconds * 960))
    pending = 0
    for channel, _, note in voices:
        track.append(mido.Message('note_on', channel=channel, note=note, velocity=100, time=pending))
        track.append(mido.Message('note_off', channel=channel, note=note, velocity=0, time=ticks(length)))
        pending = ticks(GAP - length)
    track.append(mido.MetaMessage('end_of_track', time=pending))
    mid.save(path)


folder = sys.argv[1]
song(folder + '/melodic.mid', [(0, 0, 60), (1, 19, 67), (2, 48, 55), (3, 73, 72), (4, 33, 40),
                               (0, 0, 64), (1, 19, 60), (2, 48, 62), (3, 73, 79), (4, 33, 45)])
song(folder + '/drums.mid', [(9, 0, 36), (9, 0, 38), (9, 0, 42), (9, 0, 49), (9, 0, 45)], length=0.2)

if len(sys.argv) > 3:
    # The first seconds of a real song, cut at a message boundary.
    source = mido.MidiFile(sys.argv[2])
    limit = float(sys.argv[3])
    cut = mido.MidiFile(ticks_per_beat=source.ticks_per_beat)
    merged = mido.MidiTrack()
    now = 0.0
    tempo = 500000
    for message in mido.merge_tracks(source.tracks):
        now += mido.tick2second(message.time, source.ticks_per_beat, tempo)
        if message.type == 'set_tempo':
            tempo = message.tempo
        if now > limit:
            break
        if message.type != 'end_of_track':
            merged.append(message)
    # Notes still sounding end at the cut.
    merged.append(mido.Message('control_change', control=123, value=0, time=0))
    for channel in range(16):
        merged.append(mido.Message('control_change', channel=channel, control=123, value=0, time=0))
    merged.append(mido.MetaMessage('end_of_track', time=0))
    cut.tracks.append(merged)
    cut.save(folder + '/song.mid')
