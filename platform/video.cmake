# The screen and input devices: the SDL window and PNG captures.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VK_SDL2 REQUIRED IMPORTED_TARGET sdl2)
find_package(PNG REQUIRED)
target_link_libraries(vk_platform PUBLIC PkgConfig::VK_SDL2 PNG::PNG)
