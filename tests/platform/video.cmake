vk_test(test_platform_video SOURCES test_video_bios.cpp test_capture.cpp DEPS vk_platform)
