# wkalvo_gui_test(name source...): a GoogleTest program whose main() runs Qt offscreen with one
# application object (support/gui/GuiTestMain.cpp); registered with ctest like wkalvo_test.
# Include this file from a test area's CMakeLists.txt.
function(wkalvo_gui_test name)
    wkalvo_test(${name} ${ARGN} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/gui/GuiTestMain.cpp)
endfunction()
