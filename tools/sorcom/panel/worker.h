// The panel's library thread: jobs that call the library (reads and changes) run here one
// after another, in the order they came, so the server's own threads never wait for the
// library and a request waiting for its turn holds no thread but this queue's place.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace sorcom_panel {

class Worker {
 public:
  Worker();
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Queues a job; false (the job is dropped) once the worker stops.
  bool Post(std::function<void()> job);
  // Takes no more jobs, lets the job under way end, drops the queued ones (the panel is
  // ending: their requests are cut with their connections) and ends the thread.
  void Stop();

 private:
  void Run();
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace sorcom_panel
