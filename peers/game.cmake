# The stand-in game that launch tests start.
vk_program(vk_testgame SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_game.cpp)
