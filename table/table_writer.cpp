#include "table/table_writer.h"

namespace table {

namespace {
// 64 KiB: about 800 table lines a write, so that the calls to write cost
// nothing beside the lines' formatting, while the buffer stays small.
constexpr std::size_t kBufferSize = std::size_t{64} * 1024;
}  // namespace

TableWriter::TableWriter(platform::File& file) : file_(file), buffer_(kBufferSize) {}

// Bytes that do not fit beside those buffered: the buffer is written out
// first; bytes as large as the buffer are then written out at once, the
// others buffered.
void TableWriter::write_past_buffer(std::string_view bytes) {
  if (failed_ || !flush()) return;
  if (bytes.size() >= buffer_.size()) {
    write_out(bytes.data(), bytes.size());
    return;
  }
  write(bytes);
}

bool TableWriter::flush() {
  write_out(buffer_.data(), used_);
  used_ = 0;
  return !failed_;
}

void TableWriter::write_out(const char* bytes, std::size_t size) {
  if (failed_ || size == 0) return;
  // After a read back, the next write goes to the end again.
  if (moved_ && !file_.seek(written_)) {
    failed_ = true;
    return;
  }
  moved_ = false;
  if (!file_.write(bytes, size)) {
    failed_ = true;
    return;
  }
  written_ += size;
}

long long TableWriter::read_back(std::uint64_t offset, char* buffer, std::size_t size) {
  moved_ = true;
  if (!file_.seek(offset)) return -1;
  std::uint64_t left = offset < written_ ? written_ - offset : 0;
  return file_.read(buffer, size < left ? size : static_cast<std::size_t>(left));
}

}  // namespace table
