#include "platform/core/readwritelock.h"

void TReadWriteLock::BeginRead()
{
    std::unique_lock<std::mutex> lock(mutex_);
    const auto me = std::this_thread::get_id();
    // The writer reads its own data; a thread that already reads keeps going
    // even when a writer waits, otherwise the two would wait for each other.
    if (writeDepth_ > 0 && writer_ == me) {
        ++readers_[me];
        return;
    }
    auto own = readers_.find(me);
    if (own != readers_.end()) {
        ++own->second;
        return;
    }
    changed_.wait(lock, [&] { return writeDepth_ == 0 && waitingWriters_ == 0; });
    ++readers_[me];
}

void TReadWriteLock::EndRead()
{
    std::unique_lock<std::mutex> lock(mutex_);
    const auto me = std::this_thread::get_id();
    auto own = readers_.find(me);
    if (own == readers_.end())
        return;
    if (--own->second == 0)
        readers_.erase(own);
    changed_.notify_all();
}

void TReadWriteLock::BeginWrite()
{
    std::unique_lock<std::mutex> lock(mutex_);
    const auto me = std::this_thread::get_id();
    if (writeDepth_ > 0 && writer_ == me) {
        ++writeDepth_;
        return;
    }
    ++waitingWriters_;
    changed_.wait(lock, [&] {
        if (writeDepth_ > 0)
            return false;
        // Readers other than this thread must have left.
        for (const auto& [id, count] : readers_)
            if (id != me && count > 0)
                return false;
        return true;
    });
    --waitingWriters_;
    writer_ = me;
    writeDepth_ = 1;
}

void TReadWriteLock::EndWrite()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (writeDepth_ == 0 || writer_ != std::this_thread::get_id())
        return;
    if (--writeDepth_ == 0)
        writer_ = std::thread::id();
    changed_.notify_all();
}
