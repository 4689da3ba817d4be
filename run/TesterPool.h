#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "FileTester.h"
#include "ResultRow.h"

namespace velorin {

// Worker threads that test files, each with a tester of its own. Jobs come in batches, taken in
// the order they are submitted; each batch answers through its future. One hand-off for many
// small files keeps the workers' time on the files rather than on waking each other.
class TTesterPool {
 public:
  using TJob = std::function<TResultRow(TFileTester&)>;
  // What one job of a batch gave: its row, or the exception that ended it (EAbort by Quit).
  struct TOutcome {
    TResultRow Row;
    std::exception_ptr Error;
  };
  // How a worker's tester (with its read window) is made and its thread started; tests replace
  // them to fail. Either may throw (std::bad_alloc, std::system_error).
  using TMakeTester = std::function<std::unique_ptr<TFileTester>()>;
  using TStartThread = std::function<std::thread(std::function<void()>)>;
  static std::unique_ptr<TFileTester> MakeTester();
  static std::thread StartThread(std::function<void()> Work);

  // Starts up to Threads workers. A worker whose tester cannot be made or whose thread cannot be
  // started ends the start: the pool goes on with those before it. When not even the first one
  // starts, the failure passes (and nothing is left running).
  explicit TTesterPool(int Threads, const TMakeTester& Make = MakeTester,
                       const TStartThread& Start = StartThread);
  ~TTesterPool();
  TTesterPool(const TTesterPool&) = delete;
  TTesterPool& operator=(const TTesterPool&) = delete;

  // One worker runs the jobs of Batch in order, every one of them whatever the others' ends.
  std::future<std::vector<TOutcome>> Submit(std::vector<TJob> Batch);
  // The workers that started.
  int Threads() const { return static_cast<int>(FThreads.size()); }

 private:
  using TTask = std::packaged_task<std::vector<TOutcome>(TFileTester&)>;
  void Work(TFileTester& Tester);

  std::mutex FLock;
  std::condition_variable FReady;
  std::deque<TTask> FJobs;
  bool FClosing = false;
  std::vector<std::unique_ptr<TFileTester>> FTesters;
  std::vector<std::thread> FThreads;
};

}  // namespace velorin
