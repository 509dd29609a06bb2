// Every asio header includes this one first: it stops a compile unit that reaches asio without
// the tree's asio settings (cmake/TarvelinAsio.cmake), then hands over to asio's own.
#if !defined(ASIO_STANDALONE) || !defined(ASIO_DISABLE_THREAD_KEYWORD_EXTENSION)
#error "asio included without the tree's asio settings (cmake/TarvelinAsio.cmake): one executable would hold asio built two ways"
#endif
#include_next <asio/detail/config.hpp>
