// A message held in memory and read line by line, as the MIME reader walks it.
#pragma once

#include <QByteArray>

class QIODevice;

// The data of a message, read as text lines of any length. A line ends at LF; a CR before
// it is not part of the line, nor is a lone CR at the very end of the data.
class TLineStream
{
public:
    TLineStream() = default;
    explicit TLineStream(QByteArray data) : m_data(std::move(data)) {}

    // Copies what is left of the device (from its current position).
    void LoadFrom(QIODevice* device);
    const QByteArray& Data() const { return m_data; }

    // The next line. After the last line it returns four bytes of value 255 and sets Eof().
    QByteArray ReadLine();
    // True once ReadLine went past the last line.
    bool Eof() const { return m_eof; }
    // Starts over at the first line.
    void Rewind();
    // The bytes not read yet, as they are.
    QByteArray Remaining() const { return m_data.mid(m_pos); }

private:
    QByteArray m_data;
    qsizetype m_pos = 0;
    bool m_eof = false;
};
