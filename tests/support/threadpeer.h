// A scripted peer for socket tests and benchmarks: a listener on 127.0.0.1 served by a thread of its own
// with plain POSIX sockets, so it keeps talking (or keeps quiet) whatever the client's
// event loop does. Each accepted connection runs the script; the peer stops at destruction.
#pragma once

#include <QByteArray>
#include <QString>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vesktest {

class ThreadPeer
{
public:
    // The script talks over one connection; it returns to close it.
    using Script = std::function<void(ThreadPeer& peer, int fd)>;

    explicit ThreadPeer(Script script) : m_script(std::move(script))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~ThreadPeer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    ThreadPeer(const ThreadPeer&) = delete;
    ThreadPeer& operator=(const ThreadPeer&) = delete;

    int port() const { return m_port; }
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    bool stopping() const { return m_stop; }

    // Sends all of data; false once the client has gone.
    bool send(int fd, const QByteArray& data)
    {
        qsizetype done = 0;
        while (done < data.size() && !m_stop) {
            const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return done == data.size();
    }
    // Reads up to and including the next LF; empty when the client closed or the peer stops.
    QByteArray readLine(int fd)
    {
        QByteArray line;
        char c = 0;
        while (!line.endsWith('\n')) {
            if (!waitReadable(fd))
                return {};
            if (::recv(fd, &c, 1, 0) != 1)
                return {};
            line += c;
        }
        return line;
    }
    // Reads until marker has arrived (what arrived is returned); empty when the client closed.
    QByteArray readUntil(int fd, const QByteArray& marker)
    {
        QByteArray data;
        char buffer[4096];
        while (!data.contains(marker)) {
            if (!waitReadable(fd))
                return {};
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return {};
            data.append(buffer, n);
        }
        return data;
    }
    // Sleeps in small steps; false when the peer stops meanwhile.
    bool pause(int milliseconds)
    {
        for (int waited = 0; waited < milliseconds && !m_stop; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !m_stop;
    }

private:
    bool waitReadable(int fd)
    {
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0)
                return true;
        }
        return false;
    }
    void run()
    {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            m_script(*this, fd);
            ::close(fd);
        }
    }

    Script m_script;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace vesktest
