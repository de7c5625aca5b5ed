#include "mail/largebuffer.h"

#include <cstdint>
#include <sys/mman.h>

QByteArray NewLargeBuffer(qsizetype size)
{
#ifdef MADV_HUGEPAGE
    constexpr qsizetype huge = 2 * 1024 * 1024;
    if (size >= 2 * huge) {
        // A huge page backs only a whole, aligned 2 MB of the allocation: with 2 MB more
        // room the data starts on such a boundary and its last huge page stays inside too.
        // Dropping the bytes before the boundary moves the array's start; nothing is copied.
        QByteArray buffer(size + 2 * huge, Qt::Uninitialized);
        const auto at = reinterpret_cast<std::uintptr_t>(buffer.constData());
        const auto skip = qsizetype(((at + huge - 1) & ~std::uintptr_t(huge - 1)) - at);
        buffer.remove(0, skip);
        buffer.truncate(size);
        // The advice is a hint and may be refused.
        madvise(buffer.data(), size_t((size + huge - 1) & ~(huge - 1)), MADV_HUGEPAGE);
        return buffer;
    }
#endif
    return QByteArray(size, Qt::Uninitialized);
}
