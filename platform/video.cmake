# The screen and input devices: the SDL window and PNG captures.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VK_SDL2 REQUIRED IMPORTED_TARGET sdl2)
find_package(PNG REQUIRED)
target_link_libraries(vk_platform PUBLIC PkgConfig::VK_SDL2 PNG::PNG)
# Outside the one translation unit of the unity build: SDL's system header brings X11 names
# that clash with the layer's own.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/window_display.cpp
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
