# The game-mode calls read and write raw packets through the communication stack's framing.
target_link_libraries(vk_service PUBLIC vk_comms)
