// The name search once the automaton has taken over: each piece of the
// text is searched serially, one transition a byte, or, when it is long,
// in five parts side by side. A stream that is not the first searches
// quietly and stops where a name may have to be reported; the first
// stream reports in the order of the text, and the stopped parts are
// searched serially after it, so that each name is reported at its first
// occurrence.
#include <algorithm>
#include <memory>
#include <utility>

#include "selection/automaton.h"
#include "selection/name_search.h"

namespace selection {

namespace {

constexpr std::uint32_t kRoot = Automaton::kRoot;
// A long piece is searched by five streams side by side, each through a
// fifth of it. A stream's next state waits for the load of its entry from
// the table; five independent streams keep the processor busy meanwhile
// (with four it still waits, with more it runs out of registers).
constexpr std::size_t kStreams = 5;
// A stream finds its state at its part's start by reading the longest
// name's length of text before it: a part at least this many times that
// length keeps the reading a small part of the work.
constexpr std::size_t kPartPerLongest = 8;

// Advances the five streams, whose bytes lie `part` apart and whose states
// all have rows, by up to `steps` bytes each, and stops before the first
// byte whose entry has flags in any of them. Returns the bytes advanced.
// Written out, not looped, so that the rows stay in registers.
std::size_t advance_five(const std::uint32_t* table, const std::uint32_t* class_of,
                         const unsigned char* bytes, std::size_t part, std::size_t steps,
                         std::uint32_t* rows) {
  std::size_t row0 = rows[0], row1 = rows[1], row2 = rows[2], row3 = rows[3], row4 = rows[4];
  const std::size_t three_parts = 3 * part;
  const std::size_t four_parts = 4 * part;
  const unsigned char* byte = bytes;
  const unsigned char* const end = bytes + steps;
  for (; byte != end; ++byte) {
    std::size_t entry0 = table[row0 + class_of[byte[0]]];
    std::size_t entry1 = table[row1 + class_of[byte[part]]];
    std::size_t entry2 = table[row2 + class_of[byte[2 * part]]];
    std::size_t entry3 = table[row3 + class_of[byte[three_parts]]];
    std::size_t entry4 = table[row4 + class_of[byte[four_parts]]];
    if (((entry0 | entry1 | entry2 | entry3 | entry4) & Automaton::kFlags) != 0) break;
    row0 = entry0;
    row1 = entry1;
    row2 = entry2;
    row3 = entry3;
    row4 = entry4;
  }
  rows[0] = static_cast<std::uint32_t>(row0);
  rows[1] = static_cast<std::uint32_t>(row1);
  rows[2] = static_cast<std::uint32_t>(row2);
  rows[3] = static_cast<std::uint32_t>(row3);
  rows[4] = static_cast<std::uint32_t>(row4);
  return static_cast<std::size_t>(byte - bytes);
}
}  // namespace

// One of the streams. The first reports what it finds; the others search
// quietly, and one that meets a state with names to report stops there
// and waits in the parked row, to be taken up serially once the first
// stream has reached its part's end.
struct NameSearch::Stream {
  bool reports;
  bool in_rows;  // its row is in the streams' rows; else `state` holds it
  bool stopped = false;
  std::uint32_t state;  // while not in rows, and where it stopped
  std::size_t stop;     // the byte it stopped before
};

// Builds the automaton over the names still missing, and finds its state
// by reading the end of the text seen so far: an occurrence that ends
// there was found before, so none is reported again.
void NameSearch::rebuild() {
  std::vector<std::uint32_t> ids;
  ids.reserve(missing_);
  longest_ = 0;
  for (std::size_t i = 0; i < is_found_.size(); ++i) {
    if (is_found_[i]) continue;
    ids.push_back(static_cast<std::uint32_t>(i));
    longest_ = std::max(longest_, name_of_(i).size());
  }
  automaton_.reset();
  automaton_ =
      std::make_unique<Automaton>(std::move(ids), name_of_, row_bytes_, kHeldBytesPerName * is_found_.size());
  state_ = kRoot;
  for (char byte : tail_) state_ = automaton_->step(state_, static_cast<unsigned char>(byte));
  text_since_build_ = 0;
}

void NameSearch::search_with_automaton(std::string_view piece) {
  if (complete() || piece.empty()) return;
  bool fewer_names =
      2 * missing_ <= automaton_->names() && text_since_build_ >= kTextPerRebuild * automaton_->names();
  bool long_text = row_bytes_ < kWideRowBytes && text_length_ >= kTextForWideRows &&
                   !automaton_->every_state_has_a_row() && automaton_->room_for_rows() >= kWideRowBytes;
  if (long_text) row_bytes_ = kWideRowBytes;
  if (fewer_names || long_text) rebuild();
  text_since_build_ += piece.size();
  const std::size_t size = piece.size();
  std::uint32_t state = state_;
  std::size_t i = 0;
  if (size >= kStreams * kPartPerLongest * longest_) {
    i = search_in_streams(piece, state);
  }
  search_serially(piece, i, size, state);
  state_ = state;
  // Keep the end of the text for the next piece.
  std::size_t keep = longest_ + reach_;
  if (size >= keep) {
    tail_.assign(piece.data() + size - keep, keep);
  } else {
    tail_.append(piece.data(), size);
    if (tail_.size() > keep) tail_.erase(0, tail_.size() - keep);
  }
  text_length_ += size;
}

// Searches the piece in five parts side by side, the streams in step
// byte for byte; the last bytes past five equal parts are left to the
// serial search. Returns where the serial search goes on, with `state`.
std::size_t NameSearch::search_in_streams(std::string_view piece, std::uint32_t& state) {
  Automaton& automaton = *automaton_;
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t part = piece.size() / kStreams;
  Stream streams[kStreams];
  std::uint32_t rows[kStreams];
  for (std::size_t k = 0; k < kStreams; ++k) {
    Stream& stream = streams[k];
    stream.reports = k == 0;
    stream.state = state;
    if (k > 0) {
      // The state after the longest name's length of text is the state
      // after the whole text: no state is deeper than the longest name.
      stream.state = kRoot;
      for (std::size_t i = k * part - longest_; i < k * part; ++i)
        stream.state = automaton.step(stream.state, bytes[i]);
    }
    stream.in_rows = stream.state < automaton.dense_rows();
    rows[k] = stream.in_rows ? stream.state * automaton.stride() : 0;
  }
  auto all_in_rows = [&streams] {
    return std::all_of(streams, streams + kStreams, [](const Stream& stream) { return stream.in_rows; });
  };
  for (std::size_t done = 0; done < part && !complete();) {
    if (all_in_rows()) {
      done +=
          advance_five(automaton.dense_table(), automaton.class_of(), bytes + done, part, part - done, rows);
      if (done == part) break;
    }
    // A stream's entry has flags, or a stream is in a deep state: each
    // takes this byte alone, by the whole rule where it needs it.
    for (std::size_t k = 0; k < kStreams && !complete(); ++k) {
      std::size_t i = k * part + done;
      if (streams[k].in_rows) {
        std::uint32_t entry = automaton.dense_table()[rows[k] + automaton.class_of()[bytes[i]]];
        if ((entry & Automaton::kFlags) == 0) {
          rows[k] = entry;
          continue;
        }
      }
      step_alone(piece, i, streams[k], rows[k]);
    }
    ++done;
  }
  if (complete()) return piece.size();
  // The first stream has searched its part. Each other part is searched
  // up to where its stream stopped, and the rest of it now. Where a part
  // ends, the state is the next stream's at its start.
  for (std::size_t k = 1; k < kStreams; ++k) {
    const Stream& stream = streams[k];
    if (stream.stopped) {
      state = stream.state;
      search_serially(piece, stream.stop, (k + 1) * part, state);
      if (complete()) return piece.size();
    } else {
      state = stream.in_rows ? rows[k] / automaton.stride() : stream.state;
    }
  }
  return kStreams * part;
}

// The stream's step through the piece's byte `i`, by the whole rule: its
// entry's flags, or the deep states through the trie.
void NameSearch::step_alone(std::string_view piece, std::size_t i, Stream& stream, std::uint32_t& row) {
  Automaton& automaton = *automaton_;
  if (stream.stopped) return;
  const auto byte = static_cast<unsigned char>(piece[i]);
  if (!stream.in_rows) {
    std::uint32_t next = automaton.step(stream.state, byte);
    if (automaton.reports(next)) {
      if (!stream.reports) return stop(stream, i, stream.state, row);
      found_at(next, text_length_ + i, piece);
    }
    stream.state = next;
    stream.in_rows = next < automaton.dense_rows();
    if (stream.in_rows) row = next * automaton.stride();
    return;
  }
  std::uint32_t& entry = automaton.dense_table()[row + automaton.class_of()[byte]];
  if ((entry & Automaton::kMayReport) != 0) {
    if (stream.reports) {
      report_entry(entry, i, piece);
    } else if (automaton.reports(automaton.state_of(entry))) {
      return stop(stream, i, row / automaton.stride(), row);
    } else {
      entry &= ~Automaton::kMayReport;  // reported already: nothing is left there
    }
  }
  if ((entry & Automaton::kLeavesRows) != 0) {
    stream.in_rows = false;
    stream.state = automaton.state_of(entry);
  } else {
    row = entry & ~Automaton::kFlags;
  }
}

// A quiet stream stops before byte `i`, in `state`, and waits in the
// parked row.
void NameSearch::stop(Stream& stream, std::size_t i, std::uint32_t state, std::uint32_t& row) {
  stream.stopped = true;
  stream.stop = i;
  stream.state = state;
  stream.in_rows = true;
  row = automaton_->parked_row();
}

void NameSearch::search_serially(std::string_view piece, std::size_t i, std::size_t end,
                                 std::uint32_t& state) {
  while (i < end && !complete()) {
    i = state < automaton_->dense_rows() ? search_in_rows(piece, i, end, state)
                                         : search_in_trie(piece, i, end, state);
  }
}

// Reports the names of the state an entry leads to, met at the piece's
// byte `i`, and clears the entry's flag: nothing is ever left to report
// there.
void NameSearch::report_entry(std::uint32_t& entry, std::size_t i, std::string_view piece) {
  std::uint32_t next = automaton_->state_of(entry);
  if (automaton_->reports(next)) found_at(next, text_length_ + i, piece);
  entry &= ~Automaton::kMayReport;
}

// Searches from byte `i` to `end` in the states that have rows: one look-up
// a byte, and the filter where no name has begun. Returns where it stopped:
// at `end`, once every name is found, or where `state` has no row.
std::size_t NameSearch::search_in_rows(std::string_view piece, std::size_t i, std::size_t end,
                                       std::uint32_t& state) {
  using Rows = Automaton;
  Automaton& automaton = *automaton_;
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
  const std::uint32_t* class_of = automaton.class_of();
  std::uint32_t* table = automaton.dense_table();
  std::uint32_t row = state * automaton.stride();
  for (; i < end; ++i) {
    if (row == 0) {
      // The usual text: no name starts here, and the next byte shows it.
      i = automaton.next_start(bytes, i, end);
    }
    std::uint32_t& entry = table[row + class_of[bytes[i]]];
    if ((entry & Rows::kFlags) == 0) {
      row = entry;
      continue;
    }
    std::uint32_t next = automaton.state_of(entry);
    if ((entry & Rows::kMayReport) != 0) {
      report_entry(entry, i, piece);
      if (complete()) {
        state = next;
        return end;
      }
    }
    if ((entry & Rows::kLeavesRows) != 0) {
      state = next;
      return i + 1;
    }
    row = entry & ~Rows::kFlags;
  }
  state = row / automaton.stride();
  return i;
}

// Searches from byte `i` to `end` in the deep states that have no row,
// through the trie and its failure links. Returns where it stopped: at
// `end`, once every name is found, or back in a state with a row.
std::size_t NameSearch::search_in_trie(std::string_view piece, std::size_t i, std::size_t end,
                                       std::uint32_t& state) {
  const Automaton& automaton = *automaton_;
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
  for (; i < end; ++i) {
    state = automaton.step(state, bytes[i]);
    if (automaton.reports(state)) {
      found_at(state, text_length_ + i, piece);
      if (complete()) return end;
    }
    if (state < automaton.dense_rows()) return i + 1;
  }
  return i;
}

// Reports every name not yet found that ends at the text's byte `end`.
void NameSearch::found_at(std::uint32_t node, std::uint64_t end, std::string_view piece) {
  automaton_->report(node, [&](std::uint32_t name) {
    if (is_found_[name]) return;
    is_found_.set(name);
    --missing_;
    std::uint64_t start = end + 1 - name_of_(name).size();
    std::uint64_t from = start > reach_ ? start - reach_ : 0;
    in_front_.clear();
    for (std::uint64_t offset = from; offset < start; ++offset)
      in_front_ += static_cast<char>(byte_at(offset, piece));
    found_(name, start, in_front_);
  });
}

unsigned char NameSearch::byte_at(std::uint64_t offset, std::string_view piece) const {
  if (offset >= text_length_)
    return static_cast<unsigned char>(piece[static_cast<std::size_t>(offset - text_length_)]);
  return static_cast<unsigned char>(tail_[tail_.size() - static_cast<std::size_t>(text_length_ - offset)]);
}

}  // namespace selection
