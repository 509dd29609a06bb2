/*
 * Builds the message once, in the constructor, so that what() has nothing to allocate.
 */
#include "common/ResolverException.h"

ResolverException::ResolverException(const std::string& host, const std::string& port)
    : m_message("Unable to resolve address for " + host + ":" + port)
{
}

const char* ResolverException::what() const noexcept { return m_message.c_str(); }
