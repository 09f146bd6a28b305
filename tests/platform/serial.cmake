# The emulated UART, the interrupt controller, the modem and the terminal server.
vk_test(test_platform_serial SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_uart.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_pic.cpp ${CMAKE_CURRENT_LIST_DIR}/test_modem.cpp
        DEPS vk_platform)
