// The head reader, the same on every platform: a pool of threads over a
// window of slots, kept in order by one semaphore per slot.
#include <atomic>
#include <new>
#include <vector>

#include "platform/platform.h"
#include "platform/threads.h"

namespace platform {

namespace {

// Git's preload-index takes 20 threads at most; 16 keep a share's server
// busy without asking much of a 32-bit process (each thread's stack is
// small).
constexpr unsigned kMostThreads = 16;
// Fewer entries a thread than this do not repay starting it.
constexpr std::size_t kEntriesPerThread = 8;
// Slots a thread: enough that a slow entry does not stall the others.
constexpr std::size_t kSlotsPerThread = 4;

void read_head(const DirectoryEntry& entry, std::size_t size, Head& head) {
  head.size = 0;
  File file;
  head.result = file.open_for_reading(entry);
  if (head.result != OpenResult::kOpened) return;
  long long got = file.read(head.bytes, size);
  bool closed = file.close();
  if (got < 0 || !closed) {
    head.result = OpenResult::kFailed;
    return;
  }
  head.size = static_cast<std::size_t>(got);
}

}  // namespace

// The window: entry n is read into slot n % slots. A thread takes an entry
// only once `room` lets it, that is once the caller has let go of the
// entry that held its slot before; ready[slot] tells the caller that its
// entry is read.
struct HeadReader::Pool {
  const Listing& entries;
  std::size_t size;
  std::vector<Head> slots;
  std::vector<Semaphore> ready;
  Semaphore room;
  std::atomic<std::size_t> next_entry{0};
  std::atomic<bool> stopping{false};
  std::vector<Thread> threads;
  unsigned running = 0;

  Pool(const Listing& listing, std::size_t head_size, unsigned thread_count)
      : entries(listing),
        size(head_size),
        slots(thread_count * kSlotsPerThread),
        ready(thread_count * kSlotsPerThread),
        threads(thread_count) {}
  // Whatever way the pool goes (a start that threw part-way included),
  // the threads it started are stopped: a thread left waiting for room
  // would keep the program from ending.
  ~Pool() { stop(); }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // False when the semaphores or not even one thread could be had: the
  // reader then reads serially.
  bool start() {
    if (!room.open(static_cast<unsigned>(slots.size()))) return false;
    for (Semaphore& semaphore : ready) {
      if (!semaphore.open(0)) return false;
    }
    for (Thread& thread : threads) {
      if (!thread.start(&Pool::work, this)) break;
      ++running;
    }
    return running > 0;
  }

  static void work(void* pool) { static_cast<Pool*>(pool)->work(); }

  void work() {
    for (;;) {
      room.wait();
      if (stopping.load()) return;
      std::size_t n = next_entry.fetch_add(1);
      if (n >= entries.size()) return;
      Head& head = slots[n % slots.size()];
      try {
        read_head(entries[n], size, head);
      } catch (const std::bad_alloc&) {
        head.result = OpenResult::kFailed;  // no memory for the path
      }
      ready[n % slots.size()].post();
    }
  }

  // Stops the threads, whatever they were doing, and waits for them.
  void stop() {
    if (stopping.exchange(true)) return;
    room.post(running + static_cast<unsigned>(slots.size()));
    for (Thread& thread : threads) thread.join();
  }
};

HeadReader::HeadReader(const Listing& entries, std::size_t size, unsigned threads)
    : entries_(entries), size_(size < Head::kCapacity ? size : Head::kCapacity) {
  if (threads == 0) return;
  pool_ = std::make_unique<Pool>(entries, size_, threads);
  if (!pool_->start()) pool_.reset();
}

HeadReader::~HeadReader() = default;

const Head& HeadReader::next() {
  std::size_t n = taken_++;
  if (!pool_) {
    read_head(entries_[n], size_, serial_);
    return serial_;
  }
  // The slot of the entry taken before is free again.
  if (n > 0) pool_->room.post();
  std::size_t slot = n % pool_->slots.size();
  pool_->ready[slot].wait();
  return pool_->slots[slot];
}

unsigned threads_for_reading(std::size_t entries) {
  std::size_t threads = entries / kEntriesPerThread;
  if (threads < 2 || !current_directory_is_remote()) return 0;
  return threads < kMostThreads ? static_cast<unsigned>(threads) : kMostThreads;
}

}  // namespace platform
