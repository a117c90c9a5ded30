// The listing's storage, the same on every platform.
#include <cstring>
#include <stdexcept>

#include "platform/platform.h"

namespace platform {

namespace {
// 64 KiB of spellings a block: some 2,000 names, so that a listing of any
// size is a few allocations, and a small directory wastes little.
constexpr std::size_t kBlockSize = std::size_t{64} * 1024;
}  // namespace

char* Listing::room_for(std::size_t size) {
  if (size > free_size_) {
    std::size_t block_size = size > kBlockSize ? size : kBlockSize;
    blocks_.push_back(std::make_unique<char[]>(block_size));
    free_ = blocks_.back().get();
    free_size_ = block_size;
  }
  char* room = free_;
  free_ += size;
  free_size_ -= size;
  return room;
}

void Listing::add(std::string_view first, std::string_view second, std::string_view reopen, EntryKind kind) {
  // The directory itself and its parent, wherever they come: never opened.
  if (first == "." || first == "..") kind = EntryKind::kNotAFile;
  constexpr std::size_t kLongest = 0xFFFF;
  if (first.size() > kLongest || second.size() > kLongest || reopen.size() > kLongest)
    throw std::length_error("a name longer than any file system's");
  char* spellings = room_for(first.size() + 1 + second.size() + 1 + reopen.size() + 1);
  char* at = spellings;
  for (std::string_view part : {first, second, reopen}) {
    if (!part.empty()) std::memcpy(at, part.data(), part.size());
    at += part.size();
    *at++ = '\0';
  }
  entries_.push_back(DirectoryEntry(spellings, static_cast<std::uint16_t>(first.size()),
                                    static_cast<std::uint16_t>(second.size()),
                                    static_cast<std::uint16_t>(reopen.size()), kind));
}

void Listing::clear() {
  entries_.clear();
  blocks_.clear();
  free_ = nullptr;
  free_size_ = 0;
}

}  // namespace platform
