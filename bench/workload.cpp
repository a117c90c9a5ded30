/*
 * Builds benchmark directories on disk. write_workload fills a new directory with settings files
 * built by example::settings_file_bytes, part programs, and a Sorvane.cfg that lists the settings
 * files. write_text_case writes a TextCase as empty files of its names and a Sorvane.cfg of its
 * unit repeated. adversarial_cases, name_like_case and selection_case only assemble TextCase
 * values for it. All randomness comes from seeded std::mt19937 generators, so with the same
 * standard library the same arguments build the same files.
 */
#include "bench/workload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

#include "example/shop.h"

namespace bench {

namespace {

// Writes `bytes` in one write call, so a short write counts as failure. A larger `size` then
// extends the file with ftruncate, leaving a hole that reads as zeros, as with a part program
// padded to other_file_size.
bool write_bytes(const std::string& path, std::string_view bytes, std::uint64_t size = 0) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (ok && size > bytes.size()) ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  // close runs even after a failed write, and its own failure fails the call too.
  return ::close(fd) == 0 && ok;
}

// Writes `head`, then `text` again and again until `size` bytes of it are
// written, then `last`.
bool write_repeated(const std::string& path, std::string_view head, const std::string& text,
                    std::uint64_t size, std::string_view last) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
  // Only whole copies are written, so the file may pass `size` by less than one copy: a size of 10
  // with a 4-byte text writes 12 bytes.
  for (std::uint64_t written = 0; ok && written < size; written += text.size()) {
    ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  ok = ok && ::write(fd, last.data(), last.size()) == static_cast<ssize_t>(last.size());
  return ::close(fd) == 0 && ok;
}

// Names as a shop's directory holds them: a machine type and a number,
// some in code page 866 as copied from DOS.
std::string settings_name(std::size_t i) {
  static const char* const kPatterns[] = {"STANOK-%zu.UCP", "FREZER%zu.UCP",
                                          "TOKAR_%zu",      "DMG%04zu.CFG",
                                          "OKUMA-%zu.UCP",  "\x91\x92\x80\x8d\x8e\x8a%zu.UCP"};
  char name[64];
  // i % 6 picks the pattern and i fills it in, so i = 3 gives "DMG0003.CFG".
  std::snprintf(name, sizeof name, kPatterns[i % 6], i);
  return name;
}

// The same in Russian, in UTF-8.
std::string cyrillic_settings_name(std::size_t i) {
  static const char* const kPatterns[] = {u8"Станок-%zu.ucp", u8"Фрезер%zu.ucp", u8"Токарный_%zu",
                                          u8"ДМГ%04zu.cfg",   u8"Окума-%zu.ucp", u8"Ёлка%zu.ucp"};
  char name[64];
  std::snprintf(name, sizeof name, kPatterns[i % 6], i);
  return name;
}

// UTF-16 little-endian of UTF-8 text below U+10000.
std::string utf16(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() * 2);
  for (std::size_t i = 0; i < utf8.size();) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    // The length comes from the lead byte alone, with no checks. For example, 0xD0 0x81 gives code
    // (0xD0 & 0x1F) << 6 | 0x01 = 0x401, which is written as 0x01 0x04.
    std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : 3;
    unsigned code = length == 1 ? byte : byte & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k)
      code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    i += length;
    out += static_cast<char>(code & 0xFF);
    out += static_cast<char>(code >> 8);
  }
  return out;
}

std::string unit_name(std::size_t i) {
  static const char* const kUnits[] = {"STANOK-%zu", "FREZER %zu", "TOKARNYJ-%zu", "DMG-%zu"};
  char name[64];
  std::snprintf(name, sizeof name, kUnits[i % 4], i);
  return name;
}

// Each byte takes the low eight bits of its own draw, so each block advances the shared generator
// once per byte.
example::BlockBytes random_block(std::mt19937& random) {
  example::BlockBytes block;
  for (unsigned char& byte : block) byte = static_cast<unsigned char>(random());
  return block;
}

}  // namespace

bool write_workload(const std::string& path, const Workload& workload) {
  // mkdir fails on an existing path, so a workload is only written into a fresh directory.
  if (::mkdir(path.c_str(), 0755) != 0) return false;
  std::mt19937 random(workload.seed);
  const std::string prefix = path + '/';
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < workload.settings_files; ++i) {
    std::string name = workload.cyrillic_names ? cyrillic_settings_name(i) : settings_name(i);
    std::string bytes =
        example::settings_file_bytes(unit_name(i), random_block(random), random_block(random), 256);
    if (!write_bytes(prefix + name, bytes)) return false;
    char switches[8];
    // Each switch is '1' when the draw modulo 4 is nonzero, three times in four, giving lines such
    // as "1,0: STANOK-0.UCP\r\n".
    std::snprintf(switches, sizeof switches, "%c,%c: ", random() % 4 ? '1' : '0', random() % 4 ? '1' : '0');
    lines.push_back(std::string(switches).append(name).append("\r\n"));
  }
  static const char kProgram[] =
      "%\r\nO1001\r\nG90 G54 G17\r\nT1 M06\r\nS1200 M03\r\nG00 X0 Y0 Z5.\r\nG01 Z-2. F100\r\nM30\r\n%\r\n";
  for (std::size_t i = 0; i < workload.other_files(); ++i) {
    char name[32];
    // Odd i names an O program and even i a P program: 0 gives P0.MPF and 1 gives O0001.NC.
    std::snprintf(name, sizeof name, i % 2 ? "O%04zu.NC" : "P%zu.MPF", i);
    if (!write_bytes(prefix + name, kProgram, workload.other_file_size)) return false;
  }
  // The shuffle makes the order of Sorvane.cfg differ from the order in which the files were
  // written.
  std::shuffle(lines.begin(), lines.end(), random);
  std::string selection = "; b1,b2: settings file\r\n";
  for (const std::string& line : lines) selection += line;
  if (workload.selection_size == 0) return write_bytes(path + "/Sorvane.cfg", selection);
  // Repeats the header line and every line together as one unit up to selection_size bytes, then
  // ends with the line that names P0.MPF.
  return write_repeated(path + "/Sorvane.cfg", "", selection, workload.selection_size, "0,0: P0.MPF\r\n");
}

bool write_text_case(const std::string& path, const TextCase& text_case) {
  if (::mkdir(path.c_str(), 0755) != 0) return false;
  for (const std::string& name : text_case.names) {
    std::string file = path;
    file += '/';
    file += name;
    // Only the names matter to the search, so the files are left empty.
    if (!write_bytes(file, "")) return false;
  }
  if (text_case.utf16) {
    std::string unit = utf16(text_case.unit);
    // The UTF-16 file is filled to twice `size` bytes, which equals `size` characters when the
    // text is ASCII.
    return write_repeated(path + "/Sorvane.cfg", "\xFF\xFE", unit, text_case.size * 2, utf16(text_case.last));
  }
  return write_repeated(path + "/Sorvane.cfg", "", text_case.unit, text_case.size, text_case.last);
}

std::vector<TextCase> adversarial_cases(std::uint64_t size) {
  std::vector<TextCase> cases;
  // Text of only 'a' is searched for the names "ab" through 200 a's followed by b, so each name
  // matches up to its final b.
  TextCase near_misses{"near misses of every length", {}, std::string(4096, 'a'), size, ""};
  for (std::size_t length = 1; length <= 200; ++length)
    near_misses.names.push_back(std::string(length, 'a') + "b");
  cases.push_back(near_misses);

  TextCase overlapping{"prefixes and suffixes of each other", {}, "", size, ""};
  std::string repeated;
  for (std::size_t k = 1; k <= 100; ++k) {
    repeated += "ab";
    // Builds the names "abc", "babc", "ababc", "bababc" and so on up to 100 pairs, over text of
    // 2,048 "ab" pairs that never holds a c.
    overlapping.names.push_back(repeated + "c");
    overlapping.names.push_back("b" + repeated + "c");
  }
  for (int i = 0; i < 2048; ++i) overlapping.unit += "ab";
  cases.push_back(overlapping);

  const std::string prefix(100, 'p');
  TextCase shared{"5,000 names behind one 100-byte prefix", {}, "", size, ""};
  for (int i = 0; i < 5000; ++i) shared.names.push_back(prefix + std::to_string(i));
  // The unit is 40 copies of the prefix followed by an x, 4,040 bytes in all, which breaks every
  // name just after its prefix.
  for (int i = 0; i < 40; ++i) shared.unit += prefix + "x";
  cases.push_back(shared);

  std::mt19937 random(5);
  TextCase scattered{"2,000 random near misses over two letters", {}, "", size, ""};
  for (int i = 0; i < 2000; ++i) {
    std::string name;
    for (int j = 0; j < 30; ++j) name += "ab"[random() % 2];
    scattered.names.push_back(name + "c");
  }
  // 2^20 = 1,048,576 random a and b bytes; no c ever occurs, so no 31-byte name ever matches.
  for (int i = 0; i < (1 << 20); ++i) scattered.unit += "ab"[random() % 2];
  cases.push_back(scattered);
  return cases;
}

TextCase name_like_case(std::uint64_t size, bool cyrillic) {
  TextCase text_case = selection_case(size, 25000, cyrillic, Lines::kOtherUnits);
  text_case.what =
      cyrillic ? "name-like lines, Russian names in UTF-8" : "name-like lines, the shop's names at the end";
  return text_case;
}

namespace {

// The name with its last byte changed: a digit to a letter, so that it
// names no other unit, a letter to its neighbour.
std::string missed_at_end(std::string name) {
  char& last = name.back();
  // A final digit becomes x and a final letter flips its low bit: "TOKAR_2" gives "TOKAR_x" and
  // "STANOK-0.UCP" gives "STANOK-0.UCQ".
  last = last >= '0' && last <= '9' ? 'x' : static_cast<char>(last ^ 1);
  return name;
}

// The name with its first character changed, UTF-8 kept: an ASCII letter
// to its neighbour, a Russian letter to another by its second byte.
std::string missed_at_front(std::string name) {
  auto first = static_cast<unsigned char>(name[0]);
  if (first < 0x80) {
    name[0] = static_cast<char>(first ^ 1);
  } else {
    auto second = static_cast<unsigned char>(name[1]);
    // The second byte stays a continuation byte, raised by one within its six bits: 0xD0 0xA1
    // becomes 0xD0 0xA2.
    name[1] = static_cast<char>(0x80 | ((second + 1) & 0x3F));
  }
  return name;
}

}  // namespace

TextCase selection_case(std::uint64_t size, std::size_t count, bool cyrillic, Lines lines) {
  static const char* const kLines[] = {"other units", "near misses at the end", "near misses at the front"};
  char what[96];
  std::snprintf(what, sizeof what, "%zu names, %s, %s", count, cyrillic ? "Russian in UTF-8" : "Latin",
                kLines[static_cast<int>(lines)]);
  TextCase text_case{what, {}, "", size, ""};
  auto name_of = cyrillic ? cyrillic_settings_name : settings_name;
  std::mt19937 random(3);
  for (std::size_t i = 0; i < count; ++i) {
    text_case.names.push_back(name_of(i));
    // `last` names every shop name once, in order, with the switches "1,1: " three times in four.
    text_case.last += std::string(random() % 4 ? "1,1: " : "0,1: ") + name_of(i) + "\r\n";
  }
  if (lines == Lines::kOtherUnits) {
    // The same shapes and prefixes, numbers the shop does not have.
    for (std::size_t i = 0; i < 20000; ++i) {
      // Numbers start at count + 5000 and step by 7, so for a count of 25,000 they run from 30,000
      // to 169,993, all above the shop's own numbers.
      text_case.unit +=
          std::string(random() % 4 ? "1,1: " : "0,1: ") + name_of(count + 5000 + i * 7) + "\r\n";
    }
    return text_case;
  }
  std::vector<std::string> missed = text_case.names;
  std::shuffle(missed.begin(), missed.end(), random);
  // Each shop name occurs once in `unit`, in shuffled order and altered as `lines` chooses.
  for (const std::string& name : missed) {
    text_case.unit += std::string(random() % 4 ? "1,1: " : "0,1: ") +
                      (lines == Lines::kMissAtEnd ? missed_at_end(name) : missed_at_front(name)) + "\r\n";
  }
  return text_case;
}

}  // namespace bench
