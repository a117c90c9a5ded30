/*
 * Tests of platform::File and the directory listing in a scratch directory: a file read while
 * another handle still writes it, raw bytes written, sought and read back unchanged, a directory
 * or absent path reported as not there, every listed entry with its kind, and listed entries
 * opened as the files they name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "support/scratch_directory.h"

namespace {

using testing_support::ScratchDirectory;

TEST(PlatformFile, AFileOpenForWritingCanBeReadAtTheSameTime) {
  ScratchDirectory dir;
  std::string path = (dir / "Kalvero.txt").string();
  platform::File writer;
  ASSERT_TRUE(writer.create_for_writing(path.c_str()));
  ASSERT_TRUE(writer.write("Name", 4));
  platform::File reader;
  ASSERT_EQ(reader.open_for_reading(path.c_str()), platform::OpenResult::kOpened);
  char bytes[8] = {};
  // The reader gets the four bytes while the writer is still open, so a write must reach the file
  // before any close.
  EXPECT_EQ(reader.read(bytes, sizeof bytes), 4);
  EXPECT_EQ(std::string(bytes, 4), "Name");
  EXPECT_TRUE(reader.close());
  EXPECT_TRUE(writer.close());
}

TEST(PlatformFile, WritesSeeksAndReadsBackBytesAsStored) {
  ScratchDirectory dir;
  std::string path = (dir / "t").string();
  // The explicit length of 8 keeps the zero byte and the 0xff after it, which a C string would cut
  // off.
  std::string bytes("A\r\nB\n\x1a\0\xff", 8);
  {
    platform::File file;
    ASSERT_TRUE(file.create_for_writing(path.c_str()));
    ASSERT_TRUE(file.write(bytes.data(), bytes.size()));
    // Read back through the file written, then written on at its end.
    ASSERT_TRUE(file.seek(3));
    char middle[3];
    EXPECT_EQ(file.read(middle, sizeof middle), 3);
    EXPECT_EQ(std::string(middle, 3), bytes.substr(3, 3));
    // Seeking to 8, the end, makes the next write append, giving the 9-byte file checked below.
    ASSERT_TRUE(file.seek(bytes.size()));
    ASSERT_TRUE(file.write("\n", 1));
    ASSERT_TRUE(file.close());
  }
  EXPECT_EQ(dir.read("t"), bytes + "\n");
  platform::File file;
  ASSERT_EQ(file.open_for_reading(path.c_str()), platform::OpenResult::kOpened);
  ASSERT_TRUE(file.seek(5));
  char tail[16];
  // Seeking to 5 in the 9-byte file leaves 4 bytes, so a 16-byte read comes back short with 4, and
  // the next read returns 0 at the end.
  EXPECT_EQ(file.read(tail, sizeof tail), 4);
  EXPECT_EQ(std::string(tail, 4), bytes.substr(5) + "\n");
  EXPECT_EQ(file.read(tail, sizeof tail), 0);
}

TEST(PlatformFile, WhatIsNotARegularFileIsNotThere) {
  ScratchDirectory dir;
  platform::File file;
  // A directory opened for reading gives kNotThere, the same as a name that does not exist.
  EXPECT_EQ(file.open_for_reading(dir.path().string().c_str()), platform::OpenResult::kNotThere);
  EXPECT_EQ(file.open_for_reading((dir / "absent").string().c_str()), platform::OpenResult::kNotThere);
}

TEST(PlatformFile, TheListingYieldsEveryEntryAndItsKind) {
  ScratchDirectory dir;
  dir.write("a", "");
  dir.write("B.UCP", "");
  std::filesystem::create_directory(dir / "sub");
  platform::Listing entries;
  platform::ListingResult listed;
  {
    testing_support::InDirectory in(dir.path());
    // The listing reads the current directory, so the working directory is switched only around
    // this call.
    listed = platform::list_current_directory(entries);
  }
  ASSERT_EQ(listed, platform::ListingResult::kListed);
  std::vector<std::string> names;
  for (const platform::DirectoryEntry& entry : entries) {
    names.push_back(std::string(entry.name()));
    bool file = entry.name() == "a" || entry.name() == "B.UCP";
    // A file system that does not say may leave any entry unknown.
    if (entry.kind() != platform::EntryKind::kUnknown) {
      EXPECT_EQ(entry.kind(), file ? platform::EntryKind::kFile : platform::EntryKind::kNotAFile)
          << names.back();
    }
  }
  // Listing order is not fixed, so the names are sorted before comparing, with "." and ".."
  // included.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "B.UCP", "a", "sub"}));
}

TEST(PlatformFile, ListedEntriesOpenAsTheFilesTheyName) {
  ScratchDirectory dir;
  dir.write("a", "first");
  dir.write("b", "second");
  testing_support::InDirectory in(dir.path());
  platform::Listing entries;
  ASSERT_EQ(platform::list_current_directory(entries), platform::ListingResult::kListed);
  for (const platform::DirectoryEntry& entry : entries) {
    platform::File file;
    bool opened = file.open_for_reading(entry) == platform::OpenResult::kOpened;
    if (entry.name() == "." || entry.name() == "..") {
      EXPECT_FALSE(opened);
      continue;
    }
    ASSERT_TRUE(opened) << entry.name();
    char bytes[16];
    long long got = file.read(bytes, sizeof bytes);
    // A negative count is rejected here before it is cast to a size.
    ASSERT_GE(got, 0);
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(got)), entry.name() == "a" ? "first" : "second");
  }
}

}  // namespace
