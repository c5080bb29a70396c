# Windows, views, screens, cursors and input settings of the interface kit,
# and the client side of the display server's protocol.
target_sources(yeb PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/BitmapViews.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Cursor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/DisplayLink.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/InputSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/KeyMapping.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Menu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/MenuBar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/MenuField.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/MenuItem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/MenuTracker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/PopUpMenu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Screen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/View.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Window.cpp
)

add_sanitized_tests(WindowViewTest
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/WindowViewTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/PngGolden.cpp
    LIBS yeb ground PNG::PNG)

add_unit_tests(MenuTest
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MenuTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/PngGolden.cpp
    LIBS yeb ground verdan_testing displaycontrol PNG::PNG)
target_include_directories(MenuTest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src)
add_dependencies(MenuTest display_server verdan_kernel)
