# The MIDI kit: objects and connections, ports, the event store and
# standard MIDI files, the text printer.
list(APPEND TONAL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Midi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MidiPort.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MidiStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SmfReader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MidiText.cpp)
