#include "table/table_writer.h"

#include <cstring>

namespace table {

namespace {
// 64 KiB: about 800 table lines a write, so that the calls to write cost
// nothing beside the lines' formatting, while the buffer stays small.
constexpr std::size_t kBufferSize = std::size_t{64} * 1024;
}  // namespace

TableWriter::TableWriter() : buffer_(kBufferSize) {}

bool TableWriter::create(const char* name) {
  failed_ = false;
  used_ = 0;
  return file_.create_for_writing(name);
}

bool TableWriter::open_for_appending(const char* name) {
  failed_ = false;
  used_ = 0;
  return file_.open_for_appending(name);
}

void TableWriter::write(std::string_view bytes) {
  if (failed_) return;
  if (used_ + bytes.size() > buffer_.size()) flush();
  if (bytes.size() >= buffer_.size()) {
    if (!failed_ && !file_.write(bytes.data(), bytes.size())) failed_ = true;
    return;
  }
  // A line at a time: a plain copy, no growth to check.
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void TableWriter::flush() {
  if (!failed_ && used_ > 0 && !file_.write(buffer_.data(), used_)) failed_ = true;
  used_ = 0;
}

bool TableWriter::finish() {
  flush();
  bool closed = file_.close();
  return !failed_ && closed;
}

}  // namespace table
