// Every asio header includes this one first: it stops a compile unit that reaches asio without
// the tree's asio settings (cmake/TarvelinAsio.cmake), then hands over to asio's own.
#if !defined(ASIO_STANDALONE) || !defined(ASIO_DISABLE_THREAD_KEYWORD_EXTENSION)
#error "asio included without the tree's asio settings (cmake/TarvelinAsio.cmake): one executable would hold asio built two ways"
#endif
// asio reads part of its configuration from the standard library's own (whether aligned_alloc is
// there decides how its handler memory is allocated and freed). A unit that reaches asio before
// any standard header would see none of it and build asio another way than the rest of the
// program: memory allocated with new in one unit would be released with free() in another. So the
// standard library's configuration comes first, whatever the unit included before.
#include <cstddef>
#include_next <asio/detail/config.hpp>
