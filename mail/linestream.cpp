#include "mail/linestream.h"

#include <QIODevice>

void TLineStream::LoadFrom(QIODevice* device)
{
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
    if (stop > m_pos && m_data[stop - 1] == '\r')
        --stop;
    const QByteArray line = m_data.mid(m_pos, stop - m_pos);
    m_pos = next;
    return line;
}

void TLineStream::Rewind()
{
    m_pos = 0;
    m_eof = false;
}
