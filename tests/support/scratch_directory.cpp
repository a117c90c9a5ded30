/*
 * Makes a fresh, uniquely named directory under the system temporary directory for a test. It
 * gives the test its files by name and, when destroyed, removes the directory and everything in
 * it. InDirectory changes the current directory for its own lifetime and changes it back
 * afterwards.
 */
#include "support/scratch_directory.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  // Up to 100 random names are tried. create_directory returns false when the name already exists,
  // so a clash moves on to another name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("kalvero-test-" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch directory");
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // Make everything removable again, in case a test took permissions away.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    if (!it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    if (ignored) break;  // an iterator that cannot go on stays where it is
  }
  fs::remove_all(path_, ignored);
}

fs::path ScratchDirectory::operator/(std::string_view name) const { return path_ / fs::u8path(name); }

void ScratchDirectory::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after close, so a failure to flush counts too.
  if (!out) throw std::runtime_error("cannot write " + std::string(name));
}

std::string ScratchDirectory::read(std::string_view name) const { return read_file(*this / name); }

bool ScratchDirectory::exists(std::string_view name) const {
  std::error_code ignored;
  // Uses symlink_status, so a dangling link still counts as existing.
  return fs::exists(fs::symlink_status(*this / name, ignored));
}

std::vector<std::string> ScratchDirectory::names_in_order() const {
  std::vector<std::string> names;
  // Names come in the order the directory iteration yields them; nothing sorts them.
  for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().u8string());
  }
  return names;
}

// before_ is taken first, then the directory changes. The destructor returns there and ignores any
// error.
InDirectory::InDirectory(const fs::path& directory) : before_(fs::current_path()) {
  fs::current_path(directory);
}

InDirectory::~InDirectory() {
  std::error_code ignored;
  fs::current_path(before_, ignored);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
