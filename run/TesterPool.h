#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "AudioTest.h"
#include "ResultRow.h"

namespace velorin {

// Worker threads that test files, each with a tester of its own. Jobs come in batches, taken in
// the order they are submitted; each batch answers through its future. One hand-off for many
// small files keeps the workers' time on the files rather than on waking each other.
class TTesterPool {
 public:
  using TJob = std::function<TResultRow(TAudioTester&)>;
  // What one job of a batch gave: its row, or the exception that ended it (EAbort by Quit).
  struct TOutcome {
    TResultRow Row;
    std::exception_ptr Error;
  };

  explicit TTesterPool(int Threads);
  ~TTesterPool();
  TTesterPool(const TTesterPool&) = delete;
  TTesterPool& operator=(const TTesterPool&) = delete;

  // One worker runs the jobs of Batch in order, every one of them whatever the others' ends.
  std::future<std::vector<TOutcome>> Submit(std::vector<TJob> Batch);
  int Threads() const { return static_cast<int>(FThreads.size()); }

 private:
  using TTask = std::packaged_task<std::vector<TOutcome>(TAudioTester&)>;
  void Work();

  std::mutex FLock;
  std::condition_variable FReady;
  std::deque<TTask> FJobs;
  bool FClosing = false;
  std::vector<std::thread> FThreads;
};

}  // namespace velorin
