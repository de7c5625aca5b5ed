// A watchdog for tests that feed parsers inputs that could make them loop: each input runs
// under a deadline, and a run that passes it ends the test program at once with the
// input named on stderr, so a hang fails the suite instead of blocking it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace vesktest {

class HangWatch
{
public:
    explicit HangWatch(std::chrono::milliseconds limit) : m_limit(limit), m_thread([this] { Watch(); }) {}
    ~HangWatch()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

    // Runs f under the deadline; what names the input in the failure message.
    template <class F>
    void Run(const std::string& what, F&& f)
    {
        Arm(what);
        try {
            f();
        } catch (...) {
            Disarm();
            throw;
        }
        Disarm();
    }

    // At most the first 300 characters of a text, control characters shown as \xNN.
    static std::string Printable(const std::string& text)
    {
        std::string out;
        for (size_t i = 0; i < text.size() && i < 300; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c < 32 || c == 127) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
        if (text.size() > 300)
            out += "...";
        return out;
    }

private:
    void Arm(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_what = what;
        m_deadline = std::chrono::steady_clock::now() + m_limit;
        m_armed = true;
        m_wake.notify_all();
    }
    void Disarm()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
    }
    void Watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            if (!m_armed) {
                m_wake.wait(lock);
                continue;
            }
            if (std::chrono::steady_clock::now() >= m_deadline) {
                std::fprintf(stderr, "HANG: no result within %lld ms for: %s\n",
                             static_cast<long long>(m_limit.count()), m_what.c_str());
                std::fflush(stderr);
                std::_Exit(124);
            }
            m_wake.wait_until(lock, m_deadline);
        }
    }

    const std::chrono::milliseconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_what;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_armed = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace vesktest
