# The panels are processes of the message framework; the widgets log and end through Error.
target_link_libraries(vk_ui PUBLIC vk_message vk_base)
