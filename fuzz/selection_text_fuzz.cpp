// Any selection file, as bytes or as UTF-16 of either byte order, in
// pieces of any size, and entries of several spellings each: every entry
// takes the switches of whichever of its spellings first occurs in the
// text, as a plain search over the whole decoded text finds it; and the
// streaming decoder gives that very text. The text is decoded here anew,
// one character at a time, apart from the program's decoder.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "encoding/code_pages.h"
#include "selection/selection.h"
#include "selection/selection_text.h"

namespace {

void put(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The text that the file's bytes hold, up to its first zero character.
std::string text_of(const std::string& file) {
  bool little = file.size() >= 2 && static_cast<unsigned char>(file[0]) == 0xFF &&
                static_cast<unsigned char>(file[1]) == 0xFE;
  bool big = file.size() >= 2 && static_cast<unsigned char>(file[0]) == 0xFE &&
             static_cast<unsigned char>(file[1]) == 0xFF;
  if (!little && !big) return file.substr(0, file.find('\0'));
  std::vector<std::uint32_t> units;
  for (std::size_t i = 2; i + 1 < file.size(); i += 2) {
    std::uint32_t a = static_cast<unsigned char>(file[i]), b = static_cast<unsigned char>(file[i + 1]);
    units.push_back(little ? b << 8 | a : a << 8 | b);
  }
  std::string text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t unit = units[i];
    if (unit == 0) return text;
    bool high = unit >= 0xD800 && unit <= 0xDBFF;
    bool low_next = i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
    if (high && low_next) {
      put(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00), text);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      put(0xFFFD, text);
    } else {
      put(unit, text);
    }
  }
  if (file.size() % 2 == 1) put(0xFFFD, text);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::vector<std::string>> entries(input.ConsumeIntegralInRange<std::size_t>(1, 8));
  for (auto& spellings : entries) {
    for (std::size_t k = input.ConsumeIntegralInRange<std::size_t>(0, 3); k > 0; --k) {
      std::string spelling = input.ConsumeRandomLengthString(12);
      if (!spelling.empty()) spellings.push_back(spelling);
    }
  }
  std::size_t piece_size = input.ConsumeIntegralInRange<std::size_t>(1, 65);
  // Any of the paths: the hashed index, the suffix filter (where the names
  // are long enough), the automaton, or the usual hand-overs between them.
  auto start = static_cast<selection::NameSearch::Start>(input.ConsumeIntegralInRange<int>(0, 3));
  int mark = input.ConsumeIntegralInRange<int>(0, 2);
  std::size_t cuts = input.ConsumeIntegralInRange<std::size_t>(0, 4);
  std::vector<std::uint16_t> cut_points;
  for (std::size_t i = 0; i < 2 * cuts; ++i) cut_points.push_back(input.ConsumeIntegral<std::uint16_t>());
  std::string file = input.ConsumeRemainingBytesAsString();
  if (mark == 1) file.insert(0, "\xFF\xFE");
  if (mark == 2) file.insert(0, "\xFE\xFF");
  if (piece_size == 65) piece_size = file.size() + 1;
  const std::string text = text_of(file);
  // Spellings cut from the decoded text itself, so that they occur.
  for (std::size_t i = 0; i + 1 < cut_points.size() && !text.empty(); i += 2) {
    std::string cut = text.substr(cut_points[i] % text.size(), cut_points[i + 1] % 16);
    if (!cut.empty()) entries[i / 2 % entries.size()].push_back(cut);
  }

  std::size_t most = 1;
  for (const auto& spellings : entries) most = std::max(most, spellings.size());
  auto spelling_of = [&entries](std::size_t i, std::size_t k) {
    return k < entries[i].size() ? std::string_view(entries[i][k]) : std::string_view();
  };
  selection::SelectionText searched(entries.size(), most, spelling_of, start);
  for (std::size_t at = 0; at < file.size(); at += piece_size) {
    if (!searched.add(std::string_view(file).substr(at, piece_size))) break;
  }
  searched.finish();
  std::vector<selection::BlockSwitches> switches = searched.take_switches();
  // The streaming decoder itself, in the same pieces: the very text.
  encoding::Utf16Decoder::ByteOrder order;
  if (encoding::Utf16Decoder::byte_order_mark(file, order)) {
    encoding::Utf16Decoder decoder(order);
    std::string decoded;
    for (std::size_t at = 2; at < file.size(); at += piece_size) {
      if (!decoder.decode(std::string_view(file).substr(at, piece_size), decoded)) break;
    }
    decoder.finish(decoded);
    if (decoded != text) __builtin_trap();
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::size_t first = std::string::npos;
    for (const std::string& spelling : entries[i]) first = std::min(first, text.find(spelling));
    if (!(switches[i] == selection::switches_at(text, first))) __builtin_trap();
  }
  return 0;
}
