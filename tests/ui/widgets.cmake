# Widgets and panels: the toolkit's widgets drawn on the emulated adapter, the loaders, the
# image and display sets and the panels' dispatch.
vk_test(test_ui_dates SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dates.cpp DEPS vk_ui)
vk_test(test_ui_widgets
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_widgets.cpp ${CMAKE_CURRENT_LIST_DIR}/test_lists.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_spin.cpp ${CMAKE_CURRENT_LIST_DIR}/test_loaders.cpp
    DEPS vk_ui vk_tools)
vk_test(test_ui_panel
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_panel.cpp ${CMAKE_CURRENT_LIST_DIR}/test_displayset.cpp
    DEPS vk_ui vk_tools)
vk_test(test_ui_fatal SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_fatal.cpp DEPS vk_ui vk_service)
# A demonstration panel run end to end under a script, on the built resources.
if(VK_TESTS)
    vk_program(panel_demo SOURCES ${CMAKE_CURRENT_LIST_DIR}/panel_demo.cpp DEPS vk_ui)
    vk_test(test_ui_panel_demo SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_panel_demo.cpp
            DEPS vk_platform)
    add_dependencies(test_ui_panel_demo panel_demo vk_resources)
endif()
