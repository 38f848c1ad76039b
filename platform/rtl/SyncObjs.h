// Critical sections and interlocked counters.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// Re-entrant: a thread that holds it may enter again.
class TCriticalSection {
public:
  void Enter() { FMutex.lock(); }
  void Leave() { FMutex.unlock(); }
  void Acquire() { Enter(); }
  void Release() { Leave(); }

private:
  std::recursive_mutex FMutex;
};

// Holds a critical section for a scope, also when the scope ends by an exception.
class TLockGuard {
public:
  explicit TLockGuard(TCriticalSection& cs) : FCs(cs) { FCs.Enter(); }
  ~TLockGuard() { FCs.Leave(); }
  TLockGuard(const TLockGuard&) = delete;
  TLockGuard& operator=(const TLockGuard&) = delete;

private:
  TCriticalSection& FCs;
};

// Atomic increment and decrement; both return the new value.
inline int32_t InterlockedIncrement(std::atomic<int32_t>& v) { return v.fetch_add(1, std::memory_order_acq_rel) + 1; }
inline int32_t InterlockedDecrement(std::atomic<int32_t>& v) { return v.fetch_sub(1, std::memory_order_acq_rel) - 1; }
