#include "mail/linestream.h"

#include <QIODevice>

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

TLineStream::~TLineStream()
{
    Unmap();
}

void TLineStream::Unmap()
{
    m_data = QByteArray();
    if (m_map && m_mappedFile)
        m_mappedFile->unmap(m_map);
    m_map = nullptr;
    m_mappedFile = nullptr;
}

void TLineStream::LoadFrom(QIODevice* device)
{
    Unmap();
    // A file on disk is read through a mapping: no copy of a message of many megabytes.
    auto* file = qobject_cast<QFileDevice*>(device);
    const qint64 pos = device->pos();
    const qint64 size = file && !file->isSequential() ? file->size() - pos : 0;
    if (size > 0) {
        if (uchar* map = file->map(pos, size)) {
#ifdef MADV_POPULATE_READ
            // The whole message is read: its pages are entered at once rather than one
            // fault at a time. A hint; an older system refuses it.
            const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
            const auto begin = reinterpret_cast<std::uintptr_t>(map) & ~(page - 1);
            madvise(reinterpret_cast<void*>(begin), size_t(reinterpret_cast<std::uintptr_t>(map) + std::uintptr_t(size) - begin),
                    MADV_POPULATE_READ);
#endif
            m_map = map;
            m_mappedFile = file;
            m_data = QByteArray::fromRawData(reinterpret_cast<const char*>(map), qsizetype(size));
            device->seek(pos + size);
            Rewind();
            return;
        }
    }
    m_data = device->readAll();
    Rewind();
}

QByteArray TLineStream::ReadLine()
{
    if (m_pos >= m_data.size()) {
        m_eof = true;
        return QByteArray(4, char(0xFF));
    }
    qsizetype end = m_data.indexOf('\n', m_pos);
    qsizetype next = end + 1;
    if (end < 0)
        end = next = m_data.size();
    qsizetype stop = end;
    if (stop > m_pos && m_data.at(stop - 1) == '\r')
        --stop;
    const QByteArray line(m_data.constData() + m_pos, stop - m_pos);
    m_pos = next;
    return line;
}

void TLineStream::Rewind()
{
    m_pos = 0;
    m_eof = false;
}
