# The screen and input devices: the SDL window and PNG captures.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VK_SDL2 REQUIRED IMPORTED_TARGET sdl2)
find_package(PNG REQUIRED)
target_link_libraries(vk_platform PUBLIC PkgConfig::VK_SDL2 PNG::PNG)
# Outside the one translation unit of the unity build: SDL's system header brings X11 names
# that clash with the layer's own.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/window_display.cpp
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# With X11 the window waits for the display to have shown a picture that must be there before
# the program goes on (a game's dark screen); without its development files it does not wait.
find_package(X11)
if(X11_FOUND)
    target_link_libraries(vk_platform PUBLIC X11::X11)
    set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/window_display.cpp APPEND PROPERTY
                 COMPILE_DEFINITIONS VK_PC_X11=1)
endif()
