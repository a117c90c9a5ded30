// Buffered, checked writing of the table file.
#ifndef KALVERO_TABLE_TABLE_WRITER_H
#define KALVERO_TABLE_TABLE_WRITER_H

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace table {

// Collects the bytes of the table and writes them to an open file in large
// pieces, always at the file's end; the table can be read back through the
// same file. The first failure is remembered: after it nothing more is
// written. The file's owner opens and closes it.
class TableWriter {
 public:
  explicit TableWriter(platform::File& file);

  // Buffers the bytes. Inline, as it is called for every line: a line
  // that fits is a plain copy, of a size known where the line was made.
  void write(std::string_view bytes) {
    if (!failed_ && bytes.size() < buffer_.size() && bytes.size() <= buffer_.size() - used_) {
      std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
      return;
    }
    write_past_buffer(bytes);
  }
  bool failed() const { return failed_; }
  // Writes out what is buffered. False once any write has failed.
  bool flush();
  // The bytes written out so far.
  std::uint64_t written() const { return written_; }
  // Reads up to `size` bytes of what is written out from `offset`, fewer
  // only at its end. Returns the count, or -1 on a read error.
  long long read_back(std::uint64_t offset, char* buffer, std::size_t size);

 private:
  void write_past_buffer(std::string_view bytes);
  void write_out(const char* bytes, std::size_t size);

  platform::File& file_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;
  bool failed_ = false;
  // A read back moved the file's position away from its end.
  bool moved_ = false;
};

}  // namespace table

#endif  // KALVERO_TABLE_TABLE_WRITER_H
