# Images: the decoder, the resource file, bitmaps, fonts, the display and frames.
vk_test(test_lzrw3a SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_lzrw3a.cpp DEPS vk_ui)
