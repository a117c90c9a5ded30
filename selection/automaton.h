// The Aho-Corasick automaton of the name search: the trie of the names
// still missing, its failure links, full rows of transitions for its
// shallowest states, and what each state has to report. One transition a
// byte, whatever the names and the text.
#ifndef KALVERO_SELECTION_AUTOMATON_H
#define KALVERO_SELECTION_AUTOMATON_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "selection/bits.h"
#include "selection/function_ref.h"

namespace selection {

template <typename T>
class Blocks;

// The trie of the names, its nodes numbered breadth first so that the
// children of a node lie side by side, sorted by their byte: node v's are
// first_child[v] to first_child[v + 1]. Per node: its byte, its first
// child and its failure link, nine bytes. A node's outputs are the names
// that end there; its link, where it has one, is the nearest node on its
// failure chain with outputs.
class Automaton {
 public:
  using NameOf = FunctionRef<std::string_view(std::size_t)>;
  // The root: the state where nothing of a name has been seen.
  static constexpr std::uint32_t kRoot = 0;

  // Over the names with the indices `ids`, none of them empty, with rows
  // of full transitions (below) of up to `row_bytes`: 1 MiB at least, and
  // less than asked where the nodes, and the `held_beside` bytes that the
  // caller holds for the names, leave less room within 16 MiB.
  Automaton(std::vector<std::uint32_t> ids, NameOf name_of, std::size_t row_bytes, std::size_t held_beside);

  // The states below dense_rows() have a row of full transitions, one
  // entry per class of bytes, at row offset state * stride(). An entry is
  // the next state's row offset, or, with kLeavesRows, the next state
  // itself shifted by two; kMayReport says the next state may have names to
  // report (once it has none, the flag is cleared where it is met).
  static constexpr std::uint32_t kMayReport = 1;
  static constexpr std::uint32_t kLeavesRows = 2;
  static constexpr std::uint32_t kFlags = kMayReport | kLeavesRows;
  std::uint32_t dense_rows() const { return dense_rows_; }
  bool every_state_has_a_row() const { return dense_rows_ == labels_.size(); }
  // What rows may take beside the nodes and the bytes held beside them
  // within 16 MiB (1 MiB at least).
  std::size_t room_for_rows() const;
  // A row past the states' rows whose every entry leads back to it, with
  // no flags: a search that has stopped can go on stepping there.
  std::uint32_t parked_row() const { return dense_rows_ * stride_; }
  std::uint32_t stride() const { return stride_; }
  const std::uint32_t* class_of() const { return class_of_; }
  std::uint32_t* dense_table() { return dense_.data(); }
  // The state an entry leads to.
  std::uint32_t state_of(std::uint32_t entry) const {
    return (entry & kLeavesRows) != 0 ? entry >> 2 : (entry & ~kFlags) / stride_;
  }

  std::size_t names() const { return output_names_.size() + more_outputs_.size(); }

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
  // The nodes of one depth, as the runs of names through them.
  class Level;
  // The names' bytes and sizes while building.
  class NameBytes;
  // Each node's count of children, in the nodes' order.
  struct ChildCounts;

  // Level by level: the names through a node are split by their byte at
  // the node's depth into its children. Each name that ends is listed with
  // its node, in the nodes' order.
  void build_trie(const std::vector<std::uint32_t>& ids, NameOf name_of, Blocks<unsigned char>& labels,
                  ChildCounts& children, std::vector<std::uint32_t>& output_nodes);
  // The counts of children summed into each node's first child.
  void set_first_children(ChildCounts& children);
  // The listed outputs as bits, a name a node and the rare others.
  void index_outputs(const std::vector<std::uint32_t>& output_nodes);

  static void sort_by_byte(std::vector<std::uint32_t>& order, std::uint32_t begin, std::uint32_t end,
                           std::size_t depth, const NameBytes& names, std::vector<std::uint32_t>& scratch);

  // Breadth first, so that every failure link a node needs is set before.
  void link_failures();

  // Bytes that no name holds all lead to the root and share one class;
  // every other byte is a class of its own.
  void fill_dense_rows(std::size_t row_bytes);

  std::uint32_t entry_for(std::uint32_t node) const;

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
    if (!has_outputs_.test(node)) return;
    const std::uint64_t lower = (std::uint64_t{1} << (node & 63)) - 1;
    const auto rank = outputs_before_[node >> 6] +
                      static_cast<std::uint32_t>(__builtin_popcountll(has_outputs_.word(node >> 6) & lower));
    emit(output_names_[rank]);
    auto it =
        std::lower_bound(more_outputs_.begin(), more_outputs_.end(), std::make_pair(node, std::uint32_t{0}));
    for (; it != more_outputs_.end() && it->first == node; ++it) emit(it->second);
  }

  std::size_t held_beside_;
  std::vector<unsigned char> labels_;
  std::vector<std::uint32_t> first_child_;
  std::vector<std::uint32_t> fail_;
  std::uint32_t root_next_[256] = {};
  // Each name once, at the node where it ends: the nodes with names, the
  // first name of each in the nodes' order, the count of such nodes before
  // each 64 nodes, and (node, name) for a node's further names.
  Bits has_outputs_;
  std::vector<std::uint32_t> output_names_;
  std::vector<std::uint32_t> outputs_before_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> more_outputs_;
  // (node, link), sorted by node, for the nodes that have a link; a link
  // walked once is set to the root.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> links_;
  // Whether a state may have names to report.
  Bits reports_;
  // As wide as a row offset: the search adds the two at every byte.
  std::uint32_t class_of_[256] = {};
  std::size_t classes_ = 1;
  std::uint32_t stride_ = 4;
  std::uint32_t dense_rows_ = 0;
  std::vector<std::uint32_t> dense_;
  // Whether a name may start with a pair of bytes, a byte each: 64 KiB.
  std::vector<unsigned char> starts_;
};

}  // namespace selection

#endif  // KALVERO_SELECTION_AUTOMATON_H
