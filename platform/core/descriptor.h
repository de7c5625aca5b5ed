// A file descriptor owned by a block: closed when the block ends.
#pragma once

#include <unistd.h>

struct TDescriptor
{
    explicit TDescriptor(int Fd) : fd(Fd) {}
    ~TDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int fd;
};
