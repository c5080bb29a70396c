#pragma once
// The net server's end, shared by the threads that carry frames between
// the devices and the host's TAP and TUN interfaces: once it begins, every
// carrier waiting on such an interface wakes and leaves, so that each
// device can be closed while nothing else uses it.

#include <cstddef>
#include <sys/types.h>

namespace netserver {

// Sets the server stopping; wakes every read_unless_stopped.
void begin_stopping();
bool stopping();
// A read of `fd` (a TAP or TUN) that ends when the server stops: the bytes
// read, or -1 (errno ECANCELED once stopping).
ssize_t read_unless_stopped(int fd, void* buffer, size_t size);

}   // namespace netserver
