#include "table/table_file.h"

#include <string>
#include <vector>

namespace table {

namespace {
constexpr std::size_t kCopyPiece = std::size_t{64} * 1024;
}  // namespace

namespace {

bool same_letters(std::string_view name, std::string_view own, bool ignore_case) {
  if (name.size() != own.size()) return false;
  if (!ignore_case) return name == own;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char a = name[i];
    char b = own[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

OwnFile own_file_of_like_name(std::string_view name, std::string_view table_name,
                              std::string_view new_prefix) {
  const bool ignore_case = platform::names_ignore_case();
  if (same_letters(name, table_name, ignore_case)) return OwnFile::kTable;
  if (name.size() < new_prefix.size()) return OwnFile::kNone;
  std::string_view prefix_part = name.substr(0, new_prefix.size());
  if (!same_letters(prefix_part, new_prefix, ignore_case)) return OwnFile::kNone;
  // The prefix's own spelling, so that the platform tells the rest.
  std::string spelled(new_prefix);
  spelled.append(name.substr(new_prefix.size()));
  return platform::is_new_file_name(spelled, new_prefix) ? OwnFile::kNewTable : OwnFile::kNone;
}

bool TableFile::open(const char* name, const char* new_prefix,
                     const std::vector<const platform::DirectoryEntry*>& leftovers) {
  name_ = name;
  beside_ = false;
  had_table_ = true;
  touched_ = false;
  failure_ = platform::Failure::kNone;
  switch (platform::examine_replaced(name)) {
    case platform::Replaced::kNothing:
      had_table_ = false;
      break;
    case platform::Replaced::kFile:
      break;
    case platform::Replaced::kInPlace:
      return open_in_place();
    case platform::Replaced::kNotWritable:
      failure_ = platform::Failure::kDenied;
      return false;
    case platform::Replaced::kOnReadOnlyFileSystem:
      failure_ = platform::Failure::kReadOnly;
      return false;
    case platform::Replaced::kNotAFile:
      failure_ = platform::Failure::kNotAFile;
      return false;
    case platform::Replaced::kFailed:
      failure_ = platform::Failure::kOther;
      return false;
  }
  // What killed runs left is removed before this run makes its own, so
  // that at most one is ever left.
  for (const platform::DirectoryEntry* entry : leftovers) platform::remove_leftover(*entry);
  switch (replacement_.create(file_, new_prefix, name)) {
    case platform::Replacement::Created::kCreated:
      beside_ = true;
      return true;
    case platform::Replacement::Created::kNotAllowed:
      return open_in_place();
    case platform::Replacement::Created::kFailed:
      break;
  }
  failure_ = replacement_.failure();
  return false;
}

// Written in place, as a plain rewrite writes it: from the opening on, the
// last table is gone, and a stop says nothing of keeping it.
bool TableFile::open_in_place() {
  platform::writing_in_place();
  touched_ = file_.create_for_writing(name_);
  if (touched_) return true;
  failure_ = file_.failure();
  return false;
}

void TableFile::drop() {
  if (!beside_) return;
  beside_ = false;
  file_.close();
  replacement_.discard();
}

TableFile::Closed TableFile::close() {
  bool written = writer_.flush();
  if (!beside_) {
    bool closed = file_.close();
    if (written && closed) return Closed::kPlaced;
    failure_ = file_.failure();
    return Closed::kWriteFailed;
  }
  beside_ = false;
  if (!written) {
    failure_ = file_.failure();
    file_.close();
    replacement_.discard();
    return Closed::kWriteFailed;
  }
  switch (replacement_.put_in_place(file_)) {
    case platform::Replacement::Placed::kPlaced:
      return Closed::kPlaced;
    case platform::Replacement::Placed::kFailed:
      failure_ = replacement_.failure();
      return Closed::kWriteFailed;
    case platform::Replacement::Placed::kRefused:
      break;
  }
  Closed closed = write_in_place_from_new_file();
  file_.close();
  replacement_.discard();
  return closed;
}

// The whole table is in the new file, but it may not take the old one's
// place: it is copied over the old one instead, from the new file as it
// was opened again for reading.
TableFile::Closed TableFile::write_in_place_from_new_file() {
  platform::File& from = file_;
  platform::File to;
  platform::writing_in_place();
  if (!to.create_for_writing(name_)) {
    failure_ = to.failure();
    return Closed::kCannotOpen;
  }
  touched_ = true;
  std::vector<char> piece(kCopyPiece);
  for (;;) {
    long long got = from.read(piece.data(), piece.size());
    if (got < 0) {
      failure_ = from.failure();
      return Closed::kWriteFailed;
    }
    if (got == 0) break;
    if (!to.write(piece.data(), static_cast<std::size_t>(got))) {
      failure_ = to.failure();
      return Closed::kWriteFailed;
    }
  }
  bool read_closed = from.close();
  bool closed = to.close();
  if (closed && read_closed) return Closed::kPlaced;
  failure_ = !closed ? to.failure() : from.failure();
  return Closed::kWriteFailed;
}

}  // namespace table
