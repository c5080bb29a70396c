# The styled text view, its run-array format and the text control.
target_sources(yeb PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/TextBuffer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TextControl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TextLayout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TextRunArray.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TextUTF8.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TextView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TextViewInput.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TextViewStyles.cpp
)

add_sanitized_tests(TextViewTest
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/TextViewTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/TextControlTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/ControlTestSupport.cpp
    LIBS verdan_goldens yeb ground verdan_testing PNG::PNG)
add_bench(TextViewBench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/TextViewBench.cpp
    LIBS yeb verdan_testing)

# The text view and text control in a program of their own, driven through
# the display server.
add_program(text_view_app SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/TextViewApp.cpp LIBS yeb ground)
add_unit_tests(TextViewDisplayTest
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/TextViewDisplayTest.cpp
    LIBS displaycontrol yeb ground verdan_testing)
add_dependencies(TextViewDisplayTest text_view_app display_server)

# 50 MB of text: not under the sanitizers, which would take minutes.
add_unit_tests(TextViewHugeTest
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/TextViewHugeTest.cpp
    LIBS yeb ground verdan_testing)
add_fuzz_target(TextRunArrayFuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/TextRunArrayFuzz.cpp
    LIBS yeb
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/tests/data/run_arrays)
