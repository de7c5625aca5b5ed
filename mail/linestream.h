// A message held in memory and read line by line, as the MIME reader walks it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QPointer>
#include <cstring>

class QIODevice;

// The data of a message, read as text lines of any length. A line ends at LF; a CR before
// it is not part of the line, nor is a lone CR at the very end of the data.
class TLineStream
{
public:
    TLineStream() = default;
    explicit TLineStream(QByteArray data) : m_data(std::move(data)) {}
    ~TLineStream();
    TLineStream(const TLineStream&) = delete;
    TLineStream& operator=(const TLineStream&) = delete;

    // Takes what is left of the device (from its current position) and moves the device to
    // its end. A file is mapped into memory rather than copied; the device must then stay
    // open while this stream lives.
    void LoadFrom(QIODevice* device);
    // The data: for a mapped file, a view of the mapping, to be copied to outlive the stream.
    const QByteArray& Data() const { return m_data; }

    // The next line. After the last line it returns four bytes of value 255 and sets Eof().
    QByteArray ReadLine();
    // True once ReadLine went past the last line.
    bool Eof() const { return m_eof; }
    // Starts over at the first line.
    void Rewind();
    // The bytes not read yet, as they are (a copy).
    QByteArray Remaining() const { return QByteArray(m_data.constData() + m_pos, m_data.size() - m_pos); }
    // Where the next line starts.
    qsizetype Pos() const { return m_pos; }
    // Goes past the last line: the next ReadLine reports the end.
    void SkipToEnd() { m_pos = m_data.size(); }
    // Finds the next line, from the current position on, that begins with marker and whose
    // rest (blanks and tabs aside) is accepted by test; the position moves past that line.
    // Returns the start of that line; -1 when there is none, the position then at the end.
    template <class Test> qsizetype FindLine(const QByteArray& marker, Test test);

private:
    void Unmap();

    QByteArray m_data;
    QPointer<QFileDevice> m_mappedFile;
    uchar* m_map = nullptr;
    qsizetype m_pos = 0;
    bool m_eof = false;
};

template <class Test> qsizetype TLineStream::FindLine(const QByteArray& marker, Test test)
{
    const char* data = m_data.constData();
    const qsizetype size = m_data.size();
    qsizetype from = m_pos;
    while (true) {
        // The marker's first character is rare in encoded parts ("-" never is base64).
        const void* hit = marker.isEmpty() || from >= size ? nullptr
                                                           : std::memchr(data + from, marker[0], size_t(size - from));
        if (!hit) {
            m_pos = size;
            return -1;
        }
        const qsizetype at = static_cast<const char*>(hit) - data;
        from = at + 1;
        if (size - at < marker.size() || std::memcmp(data + at, marker.constData(), size_t(marker.size())) != 0)
            continue;
        if (at > m_pos && data[at - 1] != '\n')
            continue;
        qsizetype end = m_data.indexOf('\n', at + marker.size());
        const qsizetype next = end < 0 ? size : end + 1;
        if (end < 0)
            end = size;
        if (end > at && data[end - 1] == '\r')
            --end;
        if (!test(QByteArrayView(data + at + marker.size(), end - at - marker.size())))
            continue;
        m_pos = next;
        return at;
    }
}
