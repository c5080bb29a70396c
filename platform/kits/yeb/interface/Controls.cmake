# Controls of the interface kit: invokers, buttons and the other controls,
# scroll bars and views, lists, alerts, and the kit's common look.
target_sources(yeb PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/Alert.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Button.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TabView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/StringView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/StatusBar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Slider.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/RadioButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/PictureButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/ColorControl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CheckBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Box.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Control.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/ControlLook.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Invoker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/ListItem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/ListView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/OutlineListView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/ScrollBar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/ScrollView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/StringItem.cpp
)

add_sanitized_tests(ControlTest
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ControlTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/ScrollBarTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/ListViewTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/WidgetTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/FocusAndMarksTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/ControlTestSupport.cpp
    LIBS verdan_goldens yeb ground verdan_testing PNG::PNG)
add_dependencies(ControlTest display_server)
add_bench(ListViewBench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ListViewBench.cpp
    LIBS yeb verdan_testing)
