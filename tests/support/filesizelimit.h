// Makes every write of this process beyond a size fail (EFBIG) while it lives, so a save
// can be made to fail half way even for a user whom file permissions do not stop.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace vesktest {

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t Bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace vesktest
