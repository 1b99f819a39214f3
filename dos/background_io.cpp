// The file services' threads, one writing, one starting the disk's writing
// of a file that is to replace another, and one reading ahead, each
// started at the first job handed to it, with every signal blocked so that
// signals keep reaching the program's own thread.
#include "dos/background_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace dos::detail {
namespace {

// Starts `run` on a thread of its own with every signal blocked there;
// false where no thread can be started.
bool StartThread(std::function<void()> run) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  bool started = true;
  try {
    std::thread(std::move(run)).detach();
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return started;
}

// Runs jobs of one kind one after another, in the order they were handed
// over; `Do` is what a job is.
template <typename Job, void (*Do)(Job&)>
class Worker {
 public:
  // False when no thread could be started.
  bool Start() {
    started_ = StartThread([this] { Serve(); });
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
  if (write.complete && write.to_disk_soon) {
    StartToDisk(write.descriptor, write.position, write.bytes.size());
  }
}

// The thread that has stretches of files started on their way to the disk.
class DiskStarter {
 public:
  DiskStarter() : started_(StartThread([this] { Serve(); })) {}

  void Hand(int descriptor, std::uint64_t position, std::size_t length) {
    if (!started_) return Start({descriptor, position, length});
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back({descriptor, position, length});
      ++unfinished_;
    }
    changed_.notify_all();
  }

  void WaitForAll() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return unfinished_ == 0; });
  }

 private:
  struct Stretch {
    int descriptor;
    std::uint64_t position;
    std::size_t length;
  };
  static void Start(const Stretch& stretch) {
    sync_file_range(stretch.descriptor, static_cast<off_t>(stretch.position),
                    static_cast<off_t>(stretch.length), SYNC_FILE_RANGE_WRITE);
  }
  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !queue_.empty(); });
      const Stretch stretch = queue_.front();
      queue_.pop_front();
      lock.unlock();
      Start(stretch);
      lock.lock();
      --unfinished_;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Stretch> queue_;
  std::size_t unfinished_ = 0;
  bool started_ = false;
};

// Never destroyed, like the workers; made at the first stretch, so that
// waiting for none makes no thread.
std::atomic<bool> disk_starter_made{false};
DiskStarter& TheDiskStarter() {
  static DiskStarter* const starter = [] {
    auto* made = new DiskStarter;
    disk_starter_made = true;
    return made;
  }();
  return *starter;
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

void StartToDisk(int descriptor, std::uint64_t position, std::size_t length) {
  TheDiskStarter().Hand(descriptor, position, length);
}

void FinishStartsToDisk() {
  if (disk_starter_made) TheDiskStarter().WaitForAll();
}

void CloseInBackground(int descriptor) {
  if (!StartThread([descriptor] { close(descriptor); })) close(descriptor);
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
