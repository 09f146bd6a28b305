vk_test(test_platform_video SOURCES test_video_bios.cpp test_capture.cpp DEPS vk_platform)
vk_test(test_platform_input SOURCES test_pc_input.cpp test_script.cpp DEPS vk_platform)
vk_test(test_platform_window SOURCES test_window.cpp DEPS vk_platform)
vk_fuzz(fuzz_script SOURCES fuzz_script.cpp DEPS vk_platform)
