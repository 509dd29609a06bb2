#pragma once
// The process-wide network I/O context and the one thread that runs it. Every TCP client and
// server of the runtime lives on this context, so all their completions run on that thread.
//
// ASIOCore_Initialize starts the thread (a second call while it runs starts nothing more);
// ASIOCore_Shutdown stops and joins it; Initialize after Shutdown starts a fresh thread over the
// same context. The thread never sleeps or polls: it blocks in the context until there is work
// or it is stopped. Nothing may block the I/O thread, and Shutdown must not be called on it.

#include "common/ResolverException.h"

#include <asio.hpp>
#include <string>

// The shared context, constructed on first use and destroyed only by ASIOCore_Release.
asio::io_context& ASIOCore_IOContext();

void ASIOCore_Initialize();
void ASIOCore_Shutdown();
// Shuts down and frees the context, for a library that is about to be unloaded: nothing may hold
// a socket or timer of it any more. A later use makes a fresh one.
void ASIOCore_Release();
bool ASIOCore_IsRunning();
// True on the I/O thread itself.
bool ASIOCore_IsIOThread();
// Returns once the I/O thread has finished the handler it is running and everything queued before
// this call. Who stops a connection from another thread calls it before freeing what that
// connection's handlers use: closing a socket does not wait for a handler already under way.
// Returns at once on the I/O thread or when no I/O thread runs.
void ASIOCore_WaitForRunningHandlers();

// Resolves host and port synchronously (blocks the caller: never call it on an I/O thread) and
// returns the first IPv4 endpoint; throws ResolverException on any failure or when none is IPv4.
asio::ip::basic_endpoint<asio::ip::udp>
getUDPEndpoint(asio::ip::basic_resolver<asio::ip::udp, asio::any_io_executor>& resolver, const std::string& host,
               const std::string& port);
