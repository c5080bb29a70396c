/*
 * Holds the constant name tables and finds a drum kit by its program number. The tables are const,
 * which in C++ would make them local to this file; the extern declarations in the included header
 * are what let other files link to them.
 */
#include "InstrumentNames.h"

// The 128 General MIDI programs, index = program number.
const char* const kProgramNames[128] = {
    "Acoustic Piano", "Brt Acou Piano", "Elec Grnd Piano", "Honky Tonk",
    "Elec Piano 1", "Elec Piano 2", "Harpsichord", "Clavichord",
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone",
    "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
    "Drawbar Organ", "Perc. Organ", "Rock Organ", "Church Organ",
    "Reed Organ", "Accordian", "Harmonica", "Tango Accordian",
    "Acoustic Guitar", "Steel Acou Guit", "El Guitar Jazz", "Electric Guitar",
    "El Guitar Muted", "Overdriven Guit", "Distortion Guit", "Guitar Harmonic",
    "Acoustic Bass", "El Bass Finger", "El Bass Pick", "Fretless Bass",
    "Slap Bass 1", "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
    "Violin", "Viola", "Cello", "Contrabass",
    "Tremolo Strings", "Pizz. Strings", "Orch. Strings", "Timpani",
    "String Ens. 1", "String Ens. 2", "Synth Strings 1", "Synth Strings 2",
    "Choir Aahs", "Voice Oohs", "Synth Voice", "Orchestra Hit",
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet",
    "French Horn", "Brass Section", "Synth Brass 1", "Synth Brass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax",
    "Oboe", "English Horn", "Bassoon", "Clarinet",
    "Piccolo", "Flute", "Recorder", "Pan Flute",
    "Blown Bottle", "Shakuhachi", "Whistle", "Ocarina",
    "Lead 1 Square", "Lead 2 Sawtooth", "Lead 3 Calliope", "Lead 4 Chiff",
    "Lead 5 Charang", "Lead 6 Voice", "Lead 7 Fifths", "Lead 8 Bass+Ld",
    "Pad 1 New Age", "Pad 2 Warm", "Pad 3 Polysynth", "Pad 4 Choir",
    "Pad 5 Bowed", "Pad 6 Metallic", "Pad 7 Halo", "Pad 8 Sweep",
    "FX1 Rain", "FX2 Soundtrack", "FX3 Crystal", "FX4 Atmosphere",
    "FX5 Brightness", "FX6 Goblins", "FX7 Echoes", "FX8 Sci-Fi",
    "Sitar", "Banjo", "Shamisen", "Koto",
    "Kalimba", "Bagpipe", "Fiddle", "Shanai",
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock",
    "Taiko Drum", "Melodic Drum", "Synth Drum", "Reverse Cymbal",
    "Guit Fret Noise", "Breath Noise", "Seashore", "Bird Tweet",
    "Telephone Ring", "Helicopter", "Applause", "Gunshot",
};

// Runs parallel to kDrumKitPrograms: entry i here is the kit selected by program i there, so both
// tables must be changed together and keep the same order.
const char* const kDrumKitNames[10] = {
    "Standard Drums", "Room Drums", "Power Drums", "Electronic Drms", "TR 808 Drums",
    "Jazz Drums", "Brush Drums", "Orchestral Drms", "Sound FX Drums", "CM32L Drums",
};

// The numbers have gaps, so a program cannot be used directly as an index into kDrumKitNames.
const int32 kDrumKitPrograms[10] = {0, 8, 16, 24, 25, 32, 40, 48, 56, 127};

// Searches the table from the front: program 25 is found at index 4, "TR 808 Drums", while program
// 1 belongs to no kit and gives -1. Callers must check for -1 before they index the names.
int32 drum_kit_index(int32 program)
{
    for (int32 i = 0; i < 10; i++)
        if (kDrumKitPrograms[i] == program)
            return i;
    return -1;
}
