// Multi-reader, single-writer lock whose writer may re-enter.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

// Guards the program-wide registries (schema, lookup cache, form layouts).
// Rules, all per thread:
// - any number of threads may hold the read side together;
// - the thread holding the write side may take the write side again and may
//   also take the read side (both are counted and must be released as often);
// - a thread holding only the read side may take the write side once no other
//   thread reads (a load started inside a read); two threads doing this at the
//   same moment would wait for each other, which the program's single GUI
//   thread never does.
// std::shared_mutex allows none of the re-entries and deadlocks on them.
class TReadWriteLock {
public:
    void BeginRead();
    void EndRead();
    void BeginWrite();
    void EndWrite();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread::id writer_;
    int writeDepth_ = 0;
    std::unordered_map<std::thread::id, int> readers_;
    int waitingWriters_ = 0;
};

// Holds the read side for the lifetime of the guard.
class TReadLockGuard {
public:
    explicit TReadLockGuard(TReadWriteLock& lock) : lock_(lock) { lock_.BeginRead(); }
    ~TReadLockGuard() { lock_.EndRead(); }
    TReadLockGuard(const TReadLockGuard&) = delete;
    TReadLockGuard& operator=(const TReadLockGuard&) = delete;
private:
    TReadWriteLock& lock_;
};

// Holds the write side for the lifetime of the guard.
class TWriteLockGuard {
public:
    explicit TWriteLockGuard(TReadWriteLock& lock) : lock_(lock) { lock_.BeginWrite(); }
    ~TWriteLockGuard() { lock_.EndWrite(); }
    TWriteLockGuard(const TWriteLockGuard&) = delete;
    TWriteLockGuard& operator=(const TWriteLockGuard&) = delete;
private:
    TReadWriteLock& lock_;
};
