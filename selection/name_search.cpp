#include "selection/name_search.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace selection {

namespace {

constexpr std::uint32_t kRoot = 0;
// Bytes of text per name that must pass before the automaton is built
// again over the names still missing: a short text does not repay it, a
// long one does, and the building stays a fraction of the text's cost.
constexpr std::uint64_t kTextPerRebuild = 16;
// A group of names is split by its next byte with a counting sort from
// this size on; smaller groups are sorted.
constexpr std::size_t kCountingSortFrom = 64;
// Windows the hashed index may look at, a byte of text and name, before the
// automaton takes over: the usual text costs the index one or two.
constexpr std::uint64_t kHashedWorkPerByte = 8;
// A text this long repays building the automaton even where the index
// looks at only one window every other byte: the automaton is then faster.
constexpr std::uint64_t kLongText = std::uint64_t{4} << 20;
// The full transitions of the shallowest states, where a text spends most
// of its time: a table of 2 MiB at most, one entry per state and class of
// bytes.
constexpr std::size_t kDenseBytes = std::size_t{2} << 20;

// A fixed number of bits.
class Bits {
 public:
  void resize(std::size_t count) { words_.assign((count + 63) / 64, 0); }
  void set(std::size_t i) { words_[i >> 6] |= std::uint64_t{1} << (i & 63); }
  void clear(std::size_t i) { words_[i >> 6] &= ~(std::uint64_t{1} << (i & 63)); }
  bool test(std::size_t i) const { return ((words_[i >> 6] >> (i & 63)) & 1) != 0; }

 private:
  std::vector<std::uint64_t> words_;
};

unsigned byte_of(std::string_view name, std::size_t i) { return static_cast<unsigned char>(name[i]); }

// A sequence grown in blocks of 64 Ki elements, then moved into a vector
// of its exact size block by block.
template <typename T>
class Blocks {
 public:
  void push_back(T value) {
    if (used_ == kBlock) {
      blocks_.push_back(std::make_unique<T[]>(kBlock));
      used_ = 0;
    }
    blocks_.back()[used_++] = value;
  }
  void move_to(std::vector<T>& out) {
    std::size_t size = blocks_.empty() ? 0 : (blocks_.size() - 1) * kBlock + used_;
    out.clear();
    out.shrink_to_fit();
    out.reserve(size);
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      std::size_t count = b + 1 == blocks_.size() ? used_ : kBlock;
      out.insert(out.end(), blocks_[b].get(), blocks_[b].get() + count);
      blocks_[b].reset();
    }
    blocks_.clear();
    used_ = kBlock;
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 16;
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t used_ = kBlock;
};

}  // namespace

// The trie of the names, its nodes numbered breadth first so that the
// children of a node lie side by side, sorted by their byte: node v's are
// first_child[v] to first_child[v + 1]. Per node: its byte, its first
// child and its failure link, nine bytes. A node's outputs are the names
// that end there; its link, where it has one, is the nearest node on its
// failure chain with outputs.
class NameSearch::Automaton {
 public:
  Automaton(const std::vector<std::uint32_t>& ids, const NameOf& name_of) {
    {
      // Grown in blocks, so that growing never holds the nodes twice, and
      // moved into place once the building's own memory is given back.
      Blocks<unsigned char> labels;
      Blocks<std::uint32_t> first_child;
      build_trie(ids, name_of, labels, first_child);
      labels.move_to(labels_);
      first_child.move_to(first_child_);
    }
    link_failures();
    fill_dense_rows();
  }

  // The states below dense_rows() have a row of full transitions, one
  // entry per class of bytes, at row offset state * stride(). An entry is
  // the next state's row offset, or, with kLeavesRows, the next state
  // itself shifted by two; kMayReport says the next state may have names to
  // report (once it has none, the flag is cleared where it is met).
  static constexpr std::uint32_t kMayReport = 1;
  static constexpr std::uint32_t kLeavesRows = 2;
  static constexpr std::uint32_t kFlags = kMayReport | kLeavesRows;
  std::uint32_t dense_rows() const { return dense_rows_; }
  std::uint32_t stride() const { return stride_; }
  const std::uint16_t* class_of() const { return class_of_; }
  std::uint32_t* dense_table() { return dense_.data(); }
  // The state an entry leads to.
  std::uint32_t state_of(std::uint32_t entry) const {
    return (entry & kLeavesRows) != 0 ? entry >> 2 : (entry & ~kFlags) / stride_;
  }

  std::size_t names() const { return outputs_.size(); }

  // The first position from `i` on, before the piece's last byte, where a
  // name may start; the last byte if none. The hot loop of the usual text:
  // one look-up a byte, in a table of every pair of bytes.
  std::size_t next_start(const unsigned char* bytes, std::size_t i, std::size_t size) const {
    const unsigned char* starts = starts_.data();
    // Two positions a round, each byte loaded once.
    for (; i + 2 < size; i += 2) {
      unsigned first = bytes[i], second = bytes[i + 1], third = bytes[i + 2];
      if (starts[first << 8 | second] != 0) return i;
      if (starts[second << 8 | third] != 0) return i + 1;
    }
    while (i + 1 < size && starts[bytes[i] << 8 | bytes[i + 1]] == 0) ++i;
    return i;
  }

  // The state after `byte` in `state`.
  std::uint32_t step(std::uint32_t state, unsigned byte) const {
    while (state != kRoot) {
      std::uint32_t child = child_of(state, byte);
      if (child != kRoot) return child;
      state = fail_[state];
    }
    return root_next_[byte];
  }

  // Whether a state, or a node on its failure chain, has names not yet
  // reported.
  bool reports(std::uint32_t state) const { return reports_.test(state); }

  // Calls emit(name) for every name not yet reported that ends in `state`
  // or in a node on its failure chain, then forgets them all: each name is
  // reported once, and each chain is walked once to its end.
  template <typename Emit>
  void report(std::uint32_t state, Emit&& emit) {
    emit_outputs(state, emit);
    for (std::uint32_t node = state;;) {
      auto link = link_of(node);
      if (link == links_.end() || link->second == kRoot) break;
      std::uint32_t next = link->second;
      link->second = kRoot;
      reports_.clear(node);
      emit_outputs(next, emit);
      node = next;
    }
    reports_.clear(state);
  }

 private:
  // The names through one node: order[begin] to order[end].
  struct Group {
    std::uint32_t begin;
    std::uint32_t end;
  };

  // Level by level: the names through a node are split by their byte at
  // the node's depth into its children.
  void build_trie(const std::vector<std::uint32_t>& ids, const NameOf& name_of, Blocks<unsigned char>& labels,
                  Blocks<std::uint32_t>& first_child) {
    std::vector<std::string_view> names;
    names.reserve(ids.size());
    for (std::uint32_t id : ids) names.push_back(name_of(id));
    starts_.assign(std::size_t{1} << 16, 0);
    for (std::string_view name : names) {
      if (name.size() == 1) {
        for (unsigned next = 0; next < 256; ++next) starts_[byte_of(name, 0) << 8 | next] = 1;
      } else {
        starts_[byte_of(name, 0) << 8 | byte_of(name, 1)] = 1;
      }
    }
    std::vector<std::uint32_t> order(names.size());
    for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
    std::vector<std::uint32_t> scratch;
    labels.push_back(0);
    // A level's groups are its nodes, in order from the level's first.
    std::vector<Group> level = {Group{0, static_cast<std::uint32_t>(order.size())}};
    std::vector<Group> next_level;
    std::uint32_t node = kRoot;
    std::uint32_t next_node = 1;
    for (std::size_t depth = 0; !level.empty(); ++depth) {
      next_level.clear();
      for (const Group& group : level) {
        first_child.push_back(next_node);
        if (group.end - group.begin == 1) {
          // One name: the most common group by far, deep in the trie.
          std::uint32_t k = order[group.begin];
          if (names[k].size() == depth) {
            outputs_.emplace_back(node, ids[k]);
          } else {
            labels.push_back(static_cast<unsigned char>(names[k][depth]));
            next_level.push_back(group);
            ++next_node;
          }
          ++node;
          continue;
        }
        std::uint32_t* first = order.data() + group.begin;
        std::uint32_t* rest = std::partition(first, order.data() + group.end,
                                             [&](std::uint32_t k) { return names[k].size() == depth; });
        for (const std::uint32_t* it = first; it != rest; ++it) outputs_.emplace_back(node, ids[*it]);
        auto begin = static_cast<std::uint32_t>(rest - order.data());
        sort_by_byte(order, begin, group.end, depth, names, scratch);
        for (std::uint32_t i = begin; i < group.end;) {
          unsigned byte = byte_of(names[order[i]], depth);
          std::uint32_t j = i + 1;
          while (j < group.end && byte_of(names[order[j]], depth) == byte) ++j;
          labels.push_back(static_cast<unsigned char>(byte));
          next_level.push_back(Group{i, j});
          ++next_node;
          i = j;
        }
        ++node;
      }
      level.swap(next_level);
    }
    first_child.push_back(next_node);
  }

  static void sort_by_byte(std::vector<std::uint32_t>& order, std::uint32_t begin, std::uint32_t end,
                           std::size_t depth, const std::vector<std::string_view>& names,
                           std::vector<std::uint32_t>& scratch) {
    if (end - begin < kCountingSortFrom) {
      std::sort(order.data() + begin, order.data() + end, [&](std::uint32_t a, std::uint32_t b) {
        return byte_of(names[a], depth) < byte_of(names[b], depth);
      });
      return;
    }
    std::size_t counts[257] = {};
    for (std::uint32_t i = begin; i < end; ++i) ++counts[byte_of(names[order[i]], depth) + 1];
    for (std::size_t b = 1; b < 257; ++b) counts[b] += counts[b - 1];
    scratch.resize(end - begin);
    for (std::uint32_t i = begin; i < end; ++i) {
      scratch[counts[byte_of(names[order[i]], depth)]++] = order[i];
    }
    std::copy(scratch.begin(), scratch.end(), order.data() + begin);
  }

  // Breadth first, so that every failure link a node needs is set before.
  void link_failures() {
    std::size_t nodes = labels_.size();
    fail_.assign(nodes, kRoot);
    for (std::uint32_t child = first_child_[kRoot]; child < first_child_[kRoot + 1]; ++child) {
      root_next_[labels_[child]] = child;
    }
    reports_.resize(nodes);
    for (const auto& output : outputs_) reports_.set(output.first);
    std::vector<bool> has_outputs(nodes, false);
    for (const auto& output : outputs_) has_outputs[output.first] = true;
    for (std::uint32_t node = 0; node < nodes; ++node) {
      for (std::uint32_t child = first_child_[node]; child < first_child_[node + 1]; ++child) {
        if (node != kRoot) fail_[child] = step(fail_[node], labels_[child]);
      }
      if (node == kRoot) continue;
      // The nearest node with outputs on the failure chain.
      std::uint32_t failure = fail_[node];
      std::uint32_t link = has_outputs[failure] ? failure : kRoot;
      if (link == kRoot) {
        auto inherited = link_of(failure);
        if (inherited != links_.end()) link = inherited->second;
      }
      if (link != kRoot) {
        links_.emplace_back(node, link);
        reports_.set(node);
      }
    }
  }

  // Bytes that no name holds all lead to the root and share one class;
  // every other byte is a class of its own.
  void fill_dense_rows() {
    bool in_a_name[256] = {};
    for (std::size_t node = 1; node < labels_.size(); ++node) in_a_name[labels_[node]] = true;
    classes_ = 1;
    for (unsigned byte = 0; byte < 256; ++byte) {
      if (in_a_name[byte]) class_of_[byte] = static_cast<std::uint16_t>(classes_++);
    }
    // Row offsets are multiples of four, so that an entry's two low bits
    // are free for the flags.
    stride_ = static_cast<std::uint32_t>((classes_ + 3) / 4 * 4);
    std::size_t rows = kDenseBytes / (stride_ * sizeof(std::uint32_t));
    dense_rows_ = static_cast<std::uint32_t>(std::min(rows, labels_.size()));
    dense_.assign(std::size_t{dense_rows_} * stride_, 0);  // every byte leads to the root
    for (std::uint32_t node = 0; node < dense_rows_; ++node) {
      std::uint32_t* row = dense_.data() + std::size_t{node} * stride_;
      // Where the node has no child, it goes where its failure link goes:
      // that row is shallower, so filled already.
      if (node != kRoot) {
        const std::uint32_t* failure_row = dense_.data() + std::size_t{fail_[node]} * stride_;
        std::copy(failure_row, failure_row + stride_, row);
      }
      for (std::uint32_t child = first_child_[node]; child < first_child_[node + 1]; ++child) {
        row[class_of_[labels_[child]]] = entry_for(child);
      }
    }
  }

  std::uint32_t entry_for(std::uint32_t node) const {
    std::uint32_t flags = reports_.test(node) ? kMayReport : 0;
    if (node < dense_rows_) return node * stride_ | flags;
    return node << 2 | kLeavesRows | flags;
  }

  std::uint32_t child_of(std::uint32_t node, unsigned byte) const {
    const unsigned char* begin = labels_.data() + first_child_[node];
    const unsigned char* end = labels_.data() + first_child_[node + 1];
    // Most nodes have a child or two: a look along them beats a search.
    if (end - begin <= 8) {
      for (const unsigned char* label = begin; label != end; ++label) {
        if (*label == byte) return static_cast<std::uint32_t>(label - labels_.data());
      }
      return kRoot;
    }
    const unsigned char* found = std::lower_bound(begin, end, static_cast<unsigned char>(byte));
    if (found == end || *found != byte) return kRoot;
    return static_cast<std::uint32_t>(found - labels_.data());
  }

  std::vector<std::pair<std::uint32_t, std::uint32_t>>::iterator link_of(std::uint32_t node) {
    auto it = std::lower_bound(links_.begin(), links_.end(), std::make_pair(node, std::uint32_t{0}));
    return it != links_.end() && it->first == node ? it : links_.end();
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>>::const_iterator link_of(std::uint32_t node) const {
    auto it = std::lower_bound(links_.begin(), links_.end(), std::make_pair(node, std::uint32_t{0}));
    return it != links_.end() && it->first == node ? it : links_.end();
  }

  template <typename Emit>
  void emit_outputs(std::uint32_t node, Emit&& emit) {
    auto it = std::lower_bound(outputs_.begin(), outputs_.end(), std::make_pair(node, std::uint32_t{0}));
    for (; it != outputs_.end() && it->first == node; ++it) emit(it->second);
  }

  std::vector<unsigned char> labels_;
  std::vector<std::uint32_t> first_child_;
  std::vector<std::uint32_t> fail_;
  std::uint32_t root_next_[256] = {};
  // (node, name), sorted by node: each name once, at the node where it ends.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> outputs_;
  // (node, link), sorted by node, for the nodes that have a link; a link
  // walked once is set to the root.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> links_;
  // Whether a state may have names to report.
  Bits reports_;
  std::uint16_t class_of_[256] = {};
  std::size_t classes_ = 1;
  std::uint32_t stride_ = 4;
  std::uint32_t dense_rows_ = 0;
  std::vector<std::uint32_t> dense_;
  // Whether a name may start with a pair of bytes, a byte each: 64 KiB.
  std::vector<unsigned char> starts_;
};

NameSearch::NameSearch(std::size_t count, NameOf name_of, std::size_t reach, Found found)
    : name_of_(std::move(name_of)), reach_(reach), found_(std::move(found)), is_found_(count, false) {
  names_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    names_.push_back(name_of_(i));
    if (names_.back().empty()) {
      is_found_[i] = true;
    } else {
      ++missing_;
    }
  }
  hashed_ = std::make_unique<HashedIndex>(names_, is_found_);
  longest_ = hashed_->longest();
}

void NameSearch::end_text() {
  if (hashed_ && !complete()) search_hashed(window_.size(), true);
}

// Searches the window's positions from searched_ to `end` through the
// hashed index, until its work outgrows the text.
void NameSearch::search_hashed(std::size_t end, bool text_ended) {
  const std::string_view text(window_);
  // Fewer names to look for: a narrower index, once enough text has passed
  // to repay building it again.
  if (2 * missing_ <= hashed_->names() && text_since_index_ >= kTextPerRebuild * hashed_->names()) {
    hashed_ = std::make_unique<HashedIndex>(names_, is_found_);
    text_since_index_ = 0;
  }
  text_since_index_ += end - searched_;
  hashed_text_ += end - searched_;
  const std::uint64_t budget =
      hashed_text_ >= kLongText ? hashed_text_ / 2 : kHashedWorkPerByte * (hashed_text_ + names_.size());
  for (std::size_t position = searched_; missing_ > 0; ++position) {
    position = hashed_->next_start(text, position, end);
    if (position == end) break;
    hashed_work_ += hashed_->look_at(text, position, [&](std::size_t name) {
      if (is_found_[name]) return;
      is_found_[name] = true;
      --missing_;
      std::size_t from = position > reach_ ? position - reach_ : 0;
      found_(name, text.substr(from, position - from));
    });
    if (hashed_work_ > budget) {
      searched_ = position + 1;
      hand_over_to_automaton();
      return;
    }
  }
  searched_ = end;
  if (text_ended) return;
  // Keep the unsearched bytes and the bytes in front of them.
  std::size_t keep_from = searched_ > reach_ ? searched_ - reach_ : 0;
  window_.erase(0, keep_from);
  window_offset_ += keep_from;
  searched_ -= keep_from;
}

// The positions before searched_ are searched: the automaton goes on from
// there, its state found from the bytes in front.
void NameSearch::hand_over_to_automaton() {
  std::string rest = window_.substr(searched_);
  std::size_t keep = std::min(searched_, longest_ + reach_);
  tail_ = window_.substr(searched_ - keep, keep);
  text_length_ = window_offset_ + searched_;
  hashed_.reset();
  std::vector<std::string_view>().swap(names_);
  std::string().swap(window_);
  if (complete()) return;
  rebuild();
  // The automaton needs no end of text: it reports names where they end.
  search_with_automaton(rest);
}

NameSearch::~NameSearch() = default;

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
  automaton_ = std::make_unique<Automaton>(ids, name_of_);
  state_ = kRoot;
  for (char byte : tail_) state_ = automaton_->step(state_, static_cast<unsigned char>(byte));
  text_since_build_ = 0;
}

void NameSearch::add_text(std::string_view piece) {
  if (complete() || piece.empty()) return;
  if (hashed_) {
    window_.append(piece.data(), piece.size());
    // Search every position whose longest window is whole.
    if (window_.size() >= searched_ + longest_) search_hashed(window_.size() - longest_ + 1, false);
    return;
  }
  search_with_automaton(piece);
}

void NameSearch::search_with_automaton(std::string_view piece) {
  if (complete() || piece.empty()) return;
  if (2 * missing_ <= automaton_->names() && text_since_build_ >= kTextPerRebuild * automaton_->names()) {
    rebuild();
  }
  text_since_build_ += piece.size();
  const std::size_t size = piece.size();
  std::uint32_t state = state_;
  for (std::size_t i = 0; i < size && !complete();) {
    i = state < automaton_->dense_rows() ? search_in_rows(piece, i, state) : search_in_trie(piece, i, state);
  }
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

// Searches from byte `i` on in the states that have rows: one look-up a
// byte, and the filter where no name has begun. Returns where it stopped:
// at the piece's end, once every name is found, or where `state` has no row.
std::size_t NameSearch::search_in_rows(std::string_view piece, std::size_t i, std::uint32_t& state) {
  using Rows = Automaton;
  Automaton& automaton = *automaton_;
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t size = piece.size();
  const std::uint16_t* class_of = automaton.class_of();
  std::uint32_t* table = automaton.dense_table();
  std::uint32_t row = state * automaton.stride();
  for (; i < size; ++i) {
    if (row == 0) {
      // The usual text: no name starts here, and the next byte shows it.
      i = automaton.next_start(bytes, i, size);
    }
    std::uint32_t& entry = table[row + class_of[bytes[i]]];
    if ((entry & Rows::kFlags) == 0) {
      row = entry;
      continue;
    }
    std::uint32_t next = automaton.state_of(entry);
    if ((entry & Rows::kMayReport) != 0) {
      if (automaton.reports(next)) found_at(next, text_length_ + i, piece);
      entry &= ~Rows::kMayReport;  // nothing is ever left to report there
      if (complete()) {
        state = next;
        return size;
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

// Searches from byte `i` on in the deep states that have no row, through
// the trie and its failure links. Returns where it stopped: at
// the piece's end, once every name is found, or back in a state with a row.
std::size_t NameSearch::search_in_trie(std::string_view piece, std::size_t i, std::uint32_t& state) {
  const Automaton& automaton = *automaton_;
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t size = piece.size();
  for (; i < size; ++i) {
    state = automaton.step(state, bytes[i]);
    if (automaton.reports(state)) {
      found_at(state, text_length_ + i, piece);
      if (complete()) return size;
    }
    if (state < automaton.dense_rows()) return i + 1;
  }
  return i;
}

// Reports every name not yet found that ends at the text's byte `end`.
void NameSearch::found_at(std::uint32_t node, std::uint64_t end, std::string_view piece) {
  automaton_->report(node, [&](std::uint32_t name) {
    if (is_found_[name]) return;
    is_found_[name] = true;
    --missing_;
    std::uint64_t start = end + 1 - name_of_(name).size();
    std::uint64_t from = start > reach_ ? start - reach_ : 0;
    in_front_.clear();
    for (std::uint64_t offset = from; offset < start; ++offset)
      in_front_ += static_cast<char>(byte_at(offset, piece));
    found_(name, in_front_);
  });
}

unsigned char NameSearch::byte_at(std::uint64_t offset, std::string_view piece) const {
  if (offset >= text_length_)
    return static_cast<unsigned char>(piece[static_cast<std::size_t>(offset - text_length_)]);
  return static_cast<unsigned char>(tail_[tail_.size() - static_cast<std::size_t>(text_length_ - offset)]);
}

}  // namespace selection
