vk_test(test_platform_video SOURCES test_video_bios.cpp test_capture.cpp DEPS vk_platform)
vk_test(test_platform_input SOURCES test_pc_input.cpp test_script.cpp DEPS vk_platform)
vk_test(test_platform_window SOURCES test_window.cpp DEPS vk_platform)
vk_fuzz(fuzz_script SOURCES fuzz_script.cpp DEPS vk_platform)
vk_test(test_platform_wait SOURCES test_wait.cpp DEPS vk_platform)
# The window while a program runs: the stand-in game is that program.
if(TARGET test_platform_window AND TARGET vk_testgame)
    add_dependencies(test_platform_window vk_testgame)
endif()
