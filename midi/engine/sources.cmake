# The synthesizer engine: plain functions, no kit classes.
list(APPEND TONAL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Util.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ResourceFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Tables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Voice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Reverb.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EngineSetup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Instrument.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Song.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SongCreate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Offline.cpp
)
