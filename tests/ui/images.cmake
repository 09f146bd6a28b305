# Images: the decoder, the toolkit allocator, the resource file, bitmaps, fonts, the display
# and frames.
vk_test(test_lzrw3a SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_lzrw3a.cpp DEPS vk_ui vk_tools)
vk_test(test_images
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_gfx_alloc.cpp ${CMAKE_CURRENT_LIST_DIR}/test_imgfile.cpp
    DEPS vk_ui vk_tools)
vk_fuzz(fuzz_lzrw3a SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_lzrw3a.cpp DEPS vk_ui vk_tools)
vk_fuzz(fuzz_resfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_resfile.cpp DEPS vk_ui)
vk_bench(bench_lzrw3a
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_lzrw3a.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_lzrw3a_o2.cpp
            ${CMAKE_CURRENT_LIST_DIR}/bench_lzrw3a_o3.cpp
    DEPS vk_ui vk_tools)
# The decoder once more at each level, whatever the build type says.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/bench_lzrw3a_o2.cpp PROPERTIES COMPILE_OPTIONS -O2)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/bench_lzrw3a_o3.cpp PROPERTIES COMPILE_OPTIONS -O3)
vk_test(test_drawing
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bitmap_font.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_display_frame.cpp
    DEPS vk_ui vk_tools)
