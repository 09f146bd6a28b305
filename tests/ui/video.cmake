vk_test(test_ui_geometry SOURCES test_geometry.cpp DEPS vk_ui)
vk_test(test_ui_vesa SOURCES test_vesa.cpp DEPS vk_ui)
vk_test(test_ui_input SOURCES test_input.cpp DEPS vk_ui)
