// The file services' writing thread: one for the whole program, started at
// the first write handed to it, with every signal blocked so that signals
// keep reaching the program's own thread.
#include "background_writer.h"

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

class Writer {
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

  void Hand(BackgroundWrite& write) {
    {
      const std::lock_guard lock(mutex_);
      write.pending = true;
      queue_.push_back(&write);
    }
    changed_.notify_all();
  }

  void Wait(BackgroundWrite& write) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !write.pending; });
  }

 private:
  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !queue_.empty(); });
      BackgroundWrite& write = *queue_.front();
      lock.unlock();
      const bool complete = WriteAt(write.descriptor, write.bytes, write.position);
      lock.lock();
      queue_.pop_front();
      write.complete = complete;
      write.pending = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<BackgroundWrite*> queue_;
  bool started_ = false;
};

// Never destroyed: the thread may still wait for work while the program ends.
Writer& TheWriter() {
  static Writer* const writer = [] {
    auto* made = new Writer;
    made->Start();
    return made;
  }();
  return *writer;
}

}  // namespace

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

void StartWrite(BackgroundWrite& write) {
  Writer& writer = TheWriter();
  if (writer.started()) {
    write.handed = true;
    writer.Hand(write);
  } else {
    write.complete = WriteAt(write.descriptor, write.bytes, write.position);
  }
}

bool FinishWrite(BackgroundWrite& write) {
  if (write.handed) {
    TheWriter().Wait(write);
    write.handed = false;
  }
  const bool complete = write.complete;
  write.complete = true;
  return complete;
}

}  // namespace dos::detail
