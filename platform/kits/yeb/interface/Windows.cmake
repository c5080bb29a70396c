# Windows, views, screens, cursors and input settings of the interface kit,
# and the client side of the display server's protocol.
target_sources(yeb PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/BitmapViews.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Cursor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/DisplayLink.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/InputSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/KeyMapping.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Dragger.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Menu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/MenuBar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/MenuField.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/MenuItem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/MenuTracker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/PopUpMenu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Shelf.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Screen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/WorkspaceGrid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/View.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/ViewReport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/Window.cpp
)

add_sanitized_tests(WindowViewTest
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/WindowViewTest.cpp
    LIBS verdan_goldens yeb ground PNG::PNG)

add_sanitized_tests(ApplicationQuitTest
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ApplicationQuitTest.cpp
    LIBS yeb ground verdan_testing)
add_dependencies(ApplicationQuitTest verdan_kernel)
target_include_directories(ApplicationQuitTest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../internal)

add_unit_tests(MenuTest
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MenuTest.cpp
    LIBS verdan_goldens yeb ground verdan_testing displaycontrol PNG::PNG)
target_include_directories(MenuTest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src)
add_dependencies(MenuTest display_server verdan_kernel)

# The replicant tests: a library exporting a view class, a program showing
# it, and a shelf host that loads the library by signature.
add_library(replicant_test_clock SHARED ${CMAKE_CURRENT_LIST_DIR}/tests/replicant/TestClock.cpp)
set_target_properties(replicant_test_clock PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
target_link_libraries(replicant_test_clock PRIVATE yeb)
add_program(replicant_source_app SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/replicant/SourceApp.cpp
    LIBS replicant_test_clock yeb ground)
add_program(replicant_shelf_app SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/replicant/ShelfApp.cpp
    LIBS yeb ground)
add_unit_tests(ReplicantTest
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ReplicantTest.cpp
    LIBS yeb ground verdan_testing displaycontrol)
add_dependencies(ReplicantTest display_server verdan_kernel replicant_test_clock replicant_source_app
    replicant_shelf_app)

add_unit_tests(KeyMapFileTest
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/KeyMapFileTest.cpp
    LIBS yeb ground verdan_testing)
target_include_directories(KeyMapFileTest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src ${CMAKE_CURRENT_LIST_DIR}/../internal)
add_dependencies(KeyMapFileTest verdan_kernel)

add_unit_tests(WindowBufferTest
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/WindowBufferTest.cpp
    LIBS yeb ground verdan_testing displaycontrol)
add_dependencies(WindowBufferTest display_server verdan_kernel)

add_unit_tests(CursorTest
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CursorTest.cpp
    LIBS yeb ground verdan_testing displaycontrol)
add_dependencies(CursorTest display_server verdan_kernel)

add_unit_tests(RepeatedUseTest
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RepeatedUseTest.cpp
    LIBS yeb ground verdan_testing displaycontrol)
add_dependencies(RepeatedUseTest display_server verdan_kernel)
