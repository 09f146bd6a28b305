# The image file writes its failures to the program's log.
target_link_libraries(vk_ui PUBLIC vk_base)
