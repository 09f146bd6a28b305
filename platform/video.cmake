# The screen and input devices: the SDL window and PNG captures.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VK_SDL2 REQUIRED IMPORTED_TARGET sdl2)
find_package(PNG REQUIRED)
target_link_libraries(vk_platform PUBLIC PkgConfig::VK_SDL2 PNG::PNG)
# The devices install themselves from static constructors; these names pull their objects out of
# the archive into every program that links the layer.
target_link_options(vk_platform INTERFACE "LINKER:--undefined=vk_pc_video_linked")
target_link_options(vk_platform INTERFACE "LINKER:--undefined=vk_pc_input_linked"
                    "LINKER:--undefined=vk_pc_window_linked")
target_link_options(vk_platform INTERFACE "LINKER:--undefined=vk_pc_speaker_linked")
