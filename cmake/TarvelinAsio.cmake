# asio is header-only (libasio-dev) and configured once, here, for every compile unit of the tree.
# Its settings change what its inline functions do: two units built two ways in one executable give
# the linker two variants of one function to choose from, and it picks per symbol, so a scheduler
# registered one way is looked up the other way and found missing. Hence directory-wide
# definitions, and a guard in front of asio's own configuration header that stops the build of any
# unit that reaches asio without them. asio also reads the standard library's configuration (how it
# allocates handler memory depends on it): the guard includes the standard library's first, so a unit
# that includes asio before any standard header is configured like every other.
#
# Standalone mode needs no Boost. asio marks the threads inside its handlers with thread-local
# variables; in the plugin those are the plugin library's dynamic TLS: the simulator thread gets a
# block of it at its first post, the block outlives an unload of the plugin, and LeakSanitizer,
# scanning that thread at exit, now and then read the block's bounds as a bogus range and crashed.
# Thread keys instead: each is deleted when the library that made it unloads, so nothing of the
# plugin stays in the simulator's threads.
set(TARVELIN_ASIO_DEFINITIONS ASIO_STANDALONE ASIO_DISABLE_THREAD_KEYWORD_EXTENSION)
set(TARVELIN_ASIO_GUARD_DIR ${CMAKE_CURRENT_LIST_DIR}/asio_guard)
add_compile_definitions(${TARVELIN_ASIO_DEFINITIONS})
include_directories(BEFORE ${TARVELIN_ASIO_GUARD_DIR})
