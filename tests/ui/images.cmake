# Images: the decoder, the toolkit allocator, the resource file, bitmaps, fonts, the display
# and frames.
vk_test(test_lzrw3a SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_lzrw3a.cpp DEPS vk_ui)
vk_test(test_images
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_gfx_alloc.cpp ${CMAKE_CURRENT_LIST_DIR}/test_imgfile.cpp
    DEPS vk_ui vk_tools)
vk_fuzz(fuzz_lzrw3a SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_lzrw3a.cpp DEPS vk_ui vk_tools)
vk_fuzz(fuzz_resfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_resfile.cpp DEPS vk_ui)
vk_bench(bench_lzrw3a SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_lzrw3a.cpp DEPS vk_ui vk_tools)
vk_test(test_drawing
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bitmap_font.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_display_frame.cpp
    DEPS vk_ui vk_tools)
