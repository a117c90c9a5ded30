// The peer for the selection benchmark: the same job as Kalvero's selection
// pass done with Vectorscan (the portable Hyperscan). Started in a shop
// directory, it takes the names of its regular files, compiles them as
// literals for a streaming scan (each reported once), and scans Sorvane.cfg
// in 64 KiB pieces, keeping for each name its first occurrence and the two
// switch bytes in front of it; it stops once every name is found. Prints
// how many names it found. Built only where Vectorscan is installed, and
// only for the benchmark: Kalvero never links it.
#include <dirent.h>
#include <fcntl.h>
#include <hs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPiece = std::size_t{64} * 1024;
// How far in front of a name its switches stand.
constexpr std::uint64_t kReach = 5;

struct Search {
  std::vector<std::string> names;
  std::vector<std::uint64_t> first;  // the start of each name's first occurrence
  std::vector<std::uint64_t> switches;
  std::size_t missing = 0;
  // The text's last bytes before the current piece, and the piece.
  std::string before;
  std::uint64_t before_offset = 0;
  const char* piece = nullptr;
  std::uint64_t piece_offset = 0;

  char byte_at(std::uint64_t offset) const {
    if (offset >= piece_offset) return piece[offset - piece_offset];
    return before[static_cast<std::size_t>(offset - before_offset)];
  }
};

int on_match(unsigned int id, unsigned long long, unsigned long long to, unsigned int, void* context) {
  auto& search = *static_cast<Search*>(context);
  std::uint64_t start = to - search.names[id].size();
  search.first[id] = start;
  // The two switches, five and three bytes in front.
  std::uint64_t first = start >= kReach ? static_cast<unsigned char>(search.byte_at(start - 5)) : 0;
  std::uint64_t second = start >= 3 ? static_cast<unsigned char>(search.byte_at(start - 3)) : 0;
  search.switches[id] = first << 8 | second;
  return --search.missing == 0 ? 1 : 0;  // non-zero: every name found, stop
}

}  // namespace

int main() {
  Search search;
  DIR* directory = ::opendir(".");
  if (directory == nullptr) return 2;
  while (const dirent* entry = ::readdir(directory)) {
    struct stat status {};
    if (std::strcmp(entry->d_name, "Sorvane.cfg") == 0) continue;
    if (::fstatat(dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return 2;
    if (S_ISREG(status.st_mode)) search.names.emplace_back(entry->d_name);
  }
  ::closedir(directory);
  std::size_t longest = 0;
  std::vector<const char*> expressions;
  std::vector<std::size_t> lengths;
  std::vector<unsigned> flags(search.names.size(), HS_FLAG_SINGLEMATCH);
  std::vector<unsigned> ids;
  for (std::size_t i = 0; i < search.names.size(); ++i) {
    expressions.push_back(search.names[i].data());
    lengths.push_back(search.names[i].size());
    ids.push_back(static_cast<unsigned>(i));
    if (search.names[i].size() > longest) longest = search.names[i].size();
  }
  search.first.assign(search.names.size(), UINT64_MAX);
  search.switches.assign(search.names.size(), 0);
  search.missing = search.names.size();

  hs_database_t* database = nullptr;
  hs_compile_error_t* error = nullptr;
  if (hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(),
                           static_cast<unsigned>(expressions.size()), HS_MODE_STREAM, nullptr, &database,
                           &error) != HS_SUCCESS) {
    std::fprintf(stderr, "peer: %s\n", error->message);
    return 2;
  }
  hs_scratch_t* scratch = nullptr;
  hs_stream_t* stream = nullptr;
  if (hs_alloc_scratch(database, &scratch) != HS_SUCCESS ||
      hs_open_stream(database, 0, &stream) != HS_SUCCESS)
    return 2;

  int fd = ::open("Sorvane.cfg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 2;
  std::vector<char> buffer(kPiece);
  const std::size_t keep = longest + kReach;
  bool stopped = false;
  for (std::uint64_t offset = 0; !stopped;) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) return 2;
    if (got == 0) break;
    search.piece = buffer.data();
    search.piece_offset = offset;
    hs_error_t result =
        hs_scan_stream(stream, buffer.data(), static_cast<unsigned>(got), 0, scratch, on_match, &search);
    if (result == HS_SCAN_TERMINATED)
      stopped = true;
    else if (result != HS_SUCCESS)
      return 2;
    // Keep the last bytes: a name found at the next piece's start reads
    // its switches from here.
    search.before.append(buffer.data(), static_cast<std::size_t>(got));
    if (search.before.size() > keep) search.before.erase(0, search.before.size() - keep);
    offset += static_cast<std::uint64_t>(got);
    search.before_offset = offset - search.before.size();
  }
  ::close(fd);
  hs_close_stream(stream, scratch, stopped ? nullptr : on_match, &search);
  hs_free_scratch(scratch);
  hs_free_database(database);
  std::printf("%zu of %zu names found\n", search.names.size() - search.missing, search.names.size());
  return 0;
}
