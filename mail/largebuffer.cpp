#include "mail/largebuffer.h"

#include <cstdint>
#include <sys/mman.h>

QByteArray NewLargeBuffer(qsizetype size)
{
    QByteArray buffer(size, Qt::Uninitialized);
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge = 2 * 1024 * 1024;
    if (size >= qsizetype(2 * huge)) {
        // Only whole huge pages inside the array; the advice is a hint and may be refused.
        const auto begin = (reinterpret_cast<std::uintptr_t>(buffer.data()) + huge - 1) & ~(huge - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(buffer.data()) + std::uintptr_t(size)) & ~(huge - 1);
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#endif
    return buffer;
}
