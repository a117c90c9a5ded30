// The operating system, as Kalvero needs it: the current directory's
// entries, byte-exact files and the console. One implementation per
// platform, chosen by the build; nothing above this header sees a platform
// type.
#ifndef KALVERO_PLATFORM_PLATFORM_H
#define KALVERO_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What the listing says an entry is, before anything is opened.
enum class EntryKind : unsigned char {
  kFile,      // a regular file, as far as the listing knows
  kNotAFile,  // a directory, FIFO, socket or device: never opened
  kUnknown,   // a link, or a file system that does not say: checked first
};

// One entry of the current directory: the spellings of its name that the
// selection lookup uses, and what the platform needs to open this very
// entry again. A view into the Listing that holds it, valid while the
// listing lives.
class DirectoryEntry {
 public:
  // Spellings 0 and 1; an empty one is none.
  static constexpr std::size_t kMostSpellings = 2;

  // The exact spellings of the name, as a selection file may write it:
  // first its UTF-8 spelling (on POSIX the name's own bytes, whatever they
  // are), then, where it is exact and differs, its spelling in the code
  // page that Windows programs write (the ANSI code page on Windows,
  // Windows-1251 on POSIX for a name in UTF-8). None on Windows for a name
  // that no spelling holds exactly (a surrogate without its pair).
  std::string_view spelling(std::size_t i) const {
    return i == 0 ? std::string_view(spellings_, first_size_)
                  : std::string_view(spellings_ + first_size_ + 1, second_size_);
  }
  // The name as the program speaks of it: its first spelling. On POSIX it
  // opens the entry.
  std::string_view name() const { return spelling(0); }
  EntryKind kind() const { return kind_; }
  // The platform's own spelling of the entry, for the platform layer alone:
  // empty where the name itself opens it.
  std::string_view reopen() const {
    return std::string_view(spellings_ + first_size_ + 1 + second_size_ + 1, reopen_size_);
  }

 private:
  friend class Listing;
  DirectoryEntry(const char* spellings, std::uint16_t first_size, std::uint16_t second_size,
                 std::uint16_t reopen_size, EntryKind kind)
      : spellings_(spellings),
        first_size_(first_size),
        second_size_(second_size),
        reopen_size_(reopen_size),
        kind_(kind) {}

  // The spellings, each followed by a zero byte (so that each is a C string
  // too), then the platform's own. Sixteen bytes an entry: no file system
  // has names of 64 KiB.
  const char* spellings_;
  std::uint16_t first_size_;
  std::uint16_t second_size_;
  std::uint16_t reopen_size_;
  EntryKind kind_;
};

// The entries of a directory, in the listing's order. The spellings lie
// packed in large blocks and the entries in a deque, so that a directory
// of many entries costs little memory and is never moved while it grows.
class Listing {
 public:
  Listing() = default;
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  // An entry of these spellings (an empty one: none) and the platform's own.
  void add(std::string_view first, std::string_view second, std::string_view reopen, EntryKind kind);
  void add(const DirectoryEntry& entry) {
    add(entry.spelling(0), entry.spelling(1), entry.reopen(), entry.kind());
  }
  void clear();

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const DirectoryEntry& operator[](std::size_t i) const { return entries_[i]; }
  // Marks entry `i` as one never to be opened or looked for, whatever it is.
  void pass_over(std::size_t i) { entries_[i].kind_ = EntryKind::kNotAFile; }
  std::deque<DirectoryEntry>::const_iterator begin() const { return entries_.begin(); }
  std::deque<DirectoryEntry>::const_iterator end() const { return entries_.end(); }

 private:
  char* room_for(std::size_t size);

  std::deque<DirectoryEntry> entries_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t free_size_ = 0;
};

enum class ListingResult {
  kListed,  // every entry (none at all in an empty drive root)
  kFailed,  // the entries before an error: none when the listing could not start
};

// Appends to `entries` the entries of the current directory in the order
// the file system yields them, "." and ".." included wherever they come.
ListingResult list_current_directory(Listing& entries);

// How an opening for reading ended. "Not there" is what a shop's directory
// holds every day and is passed over; a failure is a fault of the disk or
// the share, and the run must not pass it for an absent file.
enum class OpenResult {
  kOpened,
  // Absent, or not a regular file.
  kNotThere,
  // There, but refused to this user: denied, locked or held without
  // sharing by another program. Passed over in a listing like an absent
  // entry, but never taken for absent where absence means something (a
  // selection file that cannot be read is not one that is not there).
  kRefused,
  // Any other error: an I/O error, no descriptors or memory left, a share
  // that dropped.
  kFailed,
};

// Why a call on a file failed, as the shop is told it.
enum class Failure : unsigned char {
  kNone,
  kNoSpace,   // the disk or the user's quota is full
  kReadOnly,  // a file system mounted, or a disk set, read-only
  kDenied,    // this user may not do it
  kHeld,      // another program holds the file (a viewer, a lock)
  kNotAFile,  // a directory, a device, a link to nothing
  kOther,     // an I/O error, a share that dropped, anything else
};

// One open file, owned: the destructor closes it. Every opening shares
// read and write access with other openings of the same file, and no byte
// is translated.
//
// Only regular files are ever opened (symbolic links followed): anything
// else (a directory, a FIFO, a device) is "not there" without being opened,
// and without ever blocking where it changes under our feet. An interrupted
// call is made again.
// A name is a name in the current directory (or a path); on Windows it is
// taken literally, without the rules that turn "COM1.UCP" into a device.
class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens a listed entry for reading: exactly the file the listing named.
  OpenResult open_for_reading(const DirectoryEntry& entry);
  // Opens the named file for reading.
  OpenResult open_for_reading(const char* name);
  // Creates the named file for writing and reading back, truncating an
  // earlier one: the file is written in place.
  bool create_for_writing(const char* name);

  // Reads until `size` bytes are in or the file has ended, however few
  // bytes each call of the system gives; a file ends where its length stood
  // at the opening, if not before. Returns the count, or -1 on a read error.
  long long read(void* buffer, std::size_t size);
  // Places the next read or write at `offset` from the start.
  bool seek(std::uint64_t offset);
  // Writes all `size` bytes, or returns false.
  bool write(const void* data, std::size_t size);
  // Returns false when closing reports an error (a deferred write failure,
  // or a share that dropped). Never made again: the handle is gone either way.
  bool close();
  // Why the last call that failed on this file failed.
  Failure failure() const { return failure_; }

 private:
  friend class Replacement;
  bool failed_with(int error);  // records the error's failure; false

  std::intptr_t handle_ = -1;
  // The length at the opening and the place of the next read: a read that
  // reaches the end needs no further call of the system to find it, which
  // a directory of small files would pay for once each.
  std::uint64_t length_at_opening_ = 0;
  std::uint64_t position_ = 0;
  Failure failure_ = Failure::kNone;
};

// What stands where a new file is to take the place of an old one.
enum class Replaced {
  kNothing,  // no file of that name: the new file takes the name
  // A regular file of this user's with one link, no attribute that a new
  // file would lose, that this user may write: replaced.
  kFile,
  // Written in place, as a plain rewrite would: a link to a file (written
  // through), a file of several links or of another user (a new file would
  // change which names see the table, or its owner), a file with an access
  // control list or extended attributes (a new file would not carry them),
  // or a name this user may not examine.
  kInPlace,
  // A regular file this user may not write (its permissions, a read-only
  // attribute): never touched.
  kNotWritable,
  kOnReadOnlyFileSystem,  // the same, on a file system mounted read-only
  kNotAFile,              // a directory, a FIFO, a device: never written
  kFailed,                // an error while looking
};
Replaced examine_replaced(const char* name);

// Whether the file system takes two names that differ only in the case of
// ASCII letters for one (Windows) or for two (POSIX).
bool names_ignore_case();

// A new file written beside an old one, that takes the old one's place only
// once it is whole: a reader, a crash or an interruption finds the old file
// or the whole new one, never a part. While the new file is being written,
// an interruption (Ctrl+C, SIGINT, SIGTERM, SIGHUP, the console closed)
// removes it and ends the program as the interruption asks; the old file
// stays as it was. Once it is in place, an interruption lets the run
// finish. One at a time in a process.
//
// Every run makes a new file of its own: its name is the prefix it is
// given, a dash and six letters or digits chosen afresh, and it is only
// ever made, never opened where it stands (O_EXCL; CREATE_NEW). Whatever
// another user puts under such a name is passed by. A run killed outright
// leaves its file behind; the next run removes it (remove_leftover()).
class Replacement {
 public:
  Replacement() = default;
  // Removes a new file that was not put in place.
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  enum class Created {
    kCreated,
    kNotAllowed,  // no new file can be made here: write in place instead
    kFailed,      // an error
  };
  // Makes the empty new file, named `prefix`-XXXXXX, beside `replaced` and
  // opens `file` on it, for writing and reading back. The names must
  // outlive the replacement.
  Created create(File& file, const char* prefix, const char* replaced);

  enum class Placed {
    kPlaced,
    // Replacing is refused (a directory that lets files be made but not
    // replaced, a file system that cannot rename, on Windows a viewer that
    // holds the old file open without letting it be deleted): the new file
    // is still there and `file` is open on it again for reading from its
    // start, for the caller to copy it in place; discard() it afterwards.
    kRefused,
    kFailed,  // an error; the new file is removed
  };
  // Closes `file`, every error checked, gives the new file the replaced
  // file's permissions and puts it in place of the replaced one.
  Placed put_in_place(File& file);
  // Removes the new file; its File may still be open.
  void discard();
  // Why the last step that failed failed.
  Failure failure() const { return failure_; }

 private:
  bool failed_with(int error);
  void stop_removing_on_interrupt();
  bool reopen_for_copying(File& file);

  std::string name_;  // the new file's own name
  const char* replaced_ = nullptr;
  std::intptr_t lock_ = -1;  // what tells other runs that the new file is not left over
  bool created_ = false;
  Failure failure_ = Failure::kNone;
};

// Whether `name` is one that a Replacement of this `prefix` makes, or made
// in a release that used the prefix alone.
bool is_new_file_name(std::string_view name, std::string_view prefix);

// Removes a new file that a killed run left: only this user's regular file
// with one link that no running run holds, and only by unlinking it.
// Anything else under such a name is left as it is. Returns whether it
// was removed.
bool remove_leftover(const DirectoryEntry& entry);

// The first bytes of one listed entry, as a HeadReader gives them.
struct Head {
  static constexpr std::size_t kCapacity = 128;
  // kOpened only when the entry opened, read and closed without an error.
  OpenResult result = OpenResult::kNotThere;
  std::size_t size = 0;  // how many bytes were read
  unsigned char bytes[kCapacity];
};

// Reads the first bytes of every entry of a listing, in the listing's order.
// On a share, where every opening and read waits for the server, a small
// pool of threads reads a bounded window of entries ahead of the caller;
// the caller still takes the heads one by one, in order, and what it takes
// is exactly what a serial reading gives. The threads are gone when the
// reader is.
class HeadReader {
 public:
  // `size` bytes of each entry (at most Head::kCapacity), with `threads`
  // threads reading ahead (0: each head is read when it is taken).
  HeadReader(const Listing& entries, std::size_t size, unsigned threads);
  ~HeadReader();
  HeadReader(const HeadReader&) = delete;
  HeadReader& operator=(const HeadReader&) = delete;

  // The head of the next entry; valid until the next call.
  const Head& next();

 private:
  struct Pool;

  const Listing& entries_;
  std::size_t size_;
  std::size_t taken_ = 0;
  Head serial_;
  std::unique_ptr<Pool> pool_;
};

// How many threads should read ahead in a listing of `entries` entries of
// the current directory: none on a local disk, where an opening costs
// microseconds and threads would only add their own cost; a bounded pool
// on a network or user-space file system, where each waits for a server.
unsigned threads_for_reading(std::size_t entries);

// Writes a message of code-page-866 bytes to standard output, shown in the
// console's character set where standard output is a console, exactly as
// given where it is redirected. Returns false when the write fails; a
// closed pipe is such a failure, never a signal that ends the program.
bool write_console(std::string_view message);
// The same on standard error: the one line that says why a run failed.
bool write_console_error(std::string_view message);

// Large blocks that the run frees go back to the system at once, so that
// its peak memory is what it holds at one time. (glibc otherwise raises
// its threshold for such blocks to the largest one freed, and serves the
// later ones from a heap that does not shrink: the selection's index,
// filter and automaton, built in turn, would each leave theirs behind.)
// Given once, at the start of the run; nothing to do on Windows.
void keep_memory_compact();

// Says `message` on standard error when a stop (Ctrl+C, SIGTERM, SIGHUP,
// the console closed) ends the program while the new table is being
// written or not yet begun; given once, before the table is opened.
void say_when_stopped(std::string_view message);
// From now on the table is written in place: a stop says nothing, since
// the last table is not kept.
void writing_in_place();

}  // namespace platform

#endif  // KALVERO_PLATFORM_PLATFORM_H
