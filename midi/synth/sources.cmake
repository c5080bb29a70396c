# The synthesizer classes: owner, live consumer, file player, sample player
# and the host audio output.
list(APPEND TONAL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Synth.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MidiSynth.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MidiSynthFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Samples.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HostOutput.cpp
)
