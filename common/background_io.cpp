// The file services' two threads, one writing and one reading ahead, each
// started at the first job handed to it, with every signal blocked so that
// signals keep reaching the program's own thread.
#include "background_io.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace dos::detail {
namespace {

// Runs jobs of one kind one after another, in the order they were handed
// over; `Do` is what a job is.
template <typename Job, void (*Do)(Job&)>
class Worker {
 public:
  // False when no thread could be started.
  bool Start() {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
      std::thread([this] { Serve(); }).detach();
      started_ = true;
    } catch (const std::system_error&) {
      started_ = false;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return started_;
  }

  bool started() const { return started_; }

  // Does a job in the calling thread.
  static void DoHere(Job& job) { Do(job); }

  void Hand(Job& job) {
    {
      const std::lock_guard lock(mutex_);
      job.pending = true;
      queue_.push_back(&job);
    }
    changed_.notify_all();
  }

  void Wait(Job& job) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !job.pending; });
  }

 private:
  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !queue_.empty(); });
      Job& job = *queue_.front();
      lock.unlock();
      Do(job);
      lock.lock();
      queue_.pop_front();
      job.pending = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job*> queue_;
  bool started_ = false;
};

void Write(BackgroundWrite& write) {
  write.complete = WriteAt(write.descriptor, write.bytes, write.position);
}

void Read(BackgroundRead& read) {
  read.got = ReadAt(read.descriptor, read.into, read.position);
}

using Writer = Worker<BackgroundWrite, Write>;
using Reader = Worker<BackgroundRead, Read>;

// Never destroyed: the threads may still wait for work while the program ends.
template <typename ThisWorker>
ThisWorker& The() {
  static ThisWorker* const worker = [] {
    auto* made = new ThisWorker;
    made->Start();
    return made;
  }();
  return *worker;
}

// Hands `job` to the worker, or does it at once where no thread started.
template <typename ThisWorker, typename Job>
void Start(Job& job) {
  ThisWorker& worker = The<ThisWorker>();
  if (worker.started()) {
    job.handed = true;
    worker.Hand(job);
  } else {
    ThisWorker::DoHere(job);
  }
}

template <typename ThisWorker, typename Job>
void Finish(Job& job) {
  if (!job.handed) return;
  The<ThisWorker>().Wait(job);
  job.handed = false;
}

}  // namespace

void CloseInBackground(int descriptor) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    std::thread([descriptor] { close(descriptor); }).detach();
  } catch (const std::system_error&) {
    close(descriptor);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

bool WriteAt(int descriptor, std::span<const std::uint8_t> bytes, std::uint64_t position) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = pwrite(descriptor, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(position + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  return done == bytes.size();
}

std::size_t ReadAt(int descriptor, std::span<std::uint8_t> into, std::uint64_t position) {
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t got = pread(descriptor, into.data() + done, into.size() - done,
                              static_cast<off_t>(position + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void StartWrite(BackgroundWrite& write) {
  Start<Writer>(write);
}

bool FinishWrite(BackgroundWrite& write) {
  Finish<Writer>(write);
  const bool complete = write.complete;
  write.complete = true;
  return complete;
}

void StartRead(BackgroundRead& read) {
  Start<Reader>(read);
}

std::size_t FinishRead(BackgroundRead& read) {
  Finish<Reader>(read);
  const std::size_t got = read.got;
  read.got = 0;
  return got;
}

}  // namespace dos::detail
