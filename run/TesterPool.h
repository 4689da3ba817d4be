#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "AudioTest.h"
#include "ResultRow.h"

namespace velorin {

// Worker threads that test files, each with a tester of its own. Jobs are taken in the order
// they are submitted; each answers through its future.
class TTesterPool {
 public:
  using TJob = std::function<TResultRow(TAudioTester&)>;

  explicit TTesterPool(int Threads);
  ~TTesterPool();
  TTesterPool(const TTesterPool&) = delete;
  TTesterPool& operator=(const TTesterPool&) = delete;

  std::future<TResultRow> Submit(TJob Job);
  int Threads() const { return static_cast<int>(FThreads.size()); }

 private:
  void Work();

  std::mutex FLock;
  std::condition_variable FReady;
  std::deque<std::packaged_task<TResultRow(TAudioTester&)>> FJobs;
  bool FClosing = false;
  std::vector<std::thread> FThreads;
};

}  // namespace velorin
