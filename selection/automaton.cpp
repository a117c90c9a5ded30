#include "selection/automaton.h"

#include <memory>

namespace selection {

namespace {

// A group of names is split by its next byte with a counting sort from
// this size on; smaller groups are sorted.
constexpr std::size_t kCountingSortFrom = 64;
// The full transitions of the shallowest states, where a text spends most
// of its time, take what is asked, but give way to the nodes so that the
// automaton stays within 16 MiB wherever the nodes leave room, and keep
// 1 MiB at least.
constexpr std::size_t kAutomatonBytes = std::size_t{16} << 20;
constexpr std::size_t kRowBytesLeast = std::size_t{1} << 20;

unsigned byte_of(std::string_view name, std::size_t i) { return static_cast<unsigned char>(name[i]); }

}  // namespace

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
  // Calls each(value) in order, giving each block back once read.
  template <typename Each>
  void drain(Each&& each) {
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      std::size_t count = b + 1 == blocks_.size() ? used_ : kBlock;
      for (std::size_t i = 0; i < count; ++i) each(blocks_[b][i]);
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

// A byte a node; a node with a child for every byte counts 0 and is
// listed.
struct Automaton::ChildCounts {
  Blocks<unsigned char> counts;
  std::vector<std::uint32_t> with_every_byte;
};

Automaton::Automaton(std::vector<std::uint32_t> ids, NameOf name_of, std::size_t row_bytes,
                     std::size_t held_beside)
    : held_beside_(held_beside) {
  {
    // Grown in blocks, so that growing never holds the nodes twice, and
    // moved into place once the building's own memory is given back, the
    // names' indices too: the outputs hold them now. The building counts
    // each node's children in a byte, not its first child in four.
    Blocks<unsigned char> labels;
    ChildCounts children;
    std::vector<std::uint32_t> output_nodes;
    build_trie(ids, name_of, labels, children, output_nodes);
    std::vector<std::uint32_t>().swap(ids);
    labels.move_to(labels_);
    set_first_children(children);
    index_outputs(output_nodes);
  }
  link_failures();
  fill_dense_rows(row_bytes);
}

void Automaton::set_first_children(ChildCounts& children) {
  first_child_.reserve(labels_.size() + 1);
  std::uint32_t first = 1;  // the root's first child
  std::uint32_t node = kRoot;
  auto every_byte = children.with_every_byte.begin();
  children.counts.drain([&](unsigned char count) {
    first_child_.push_back(first);
    bool full = every_byte != children.with_every_byte.end() && *every_byte == node;
    if (full) ++every_byte;
    first += full ? 256 : count;
    ++node;
  });
  first_child_.push_back(first);
}

// A level's groups, as two bits for each place in `order`: where a group
// begins, and whether a group holds the place. A group ends before the
// next place that begins one or that none holds. Two bits a name, where a
// list of the groups took up to 16 bytes a name at the widest levels.
class Automaton::Level {
 public:
  explicit Level(std::size_t size)
      : size_(size), begins_((size + 63) / 64, 0), held_((size + 63) / 64, ~std::uint64_t{0}) {
    if (size > 0) begins_[0] = 1;
  }
  std::size_t size() const { return size_; }
  // The first place from `i` on where a group begins; size() if none.
  std::size_t next_begin(std::size_t i) const { return next_of(i, false); }
  // The end of the group that begins at `begin`.
  std::size_t end_of(std::size_t begin) const { return next_of(begin + 1, true); }
  void begin_at(std::size_t i) { begins_[i >> 6] |= bit(i); }
  void let_go(std::size_t i) {
    begins_[i >> 6] &= ~bit(i);
    held_[i >> 6] &= ~bit(i);
  }

 private:
  static std::uint64_t bit(std::size_t i) { return std::uint64_t{1} << (i & 63); }
  // The first place from `i` on that begins a group or, with `or_free`,
  // that no group holds.
  std::size_t next_of(std::size_t i, bool or_free) const {
    if (i >= size_) return size_;
    std::size_t word = i >> 6;
    std::uint64_t bits = begins_[word] | (or_free ? ~held_[word] : 0);
    bits &= ~std::uint64_t{0} << (i & 63);
    while (bits == 0) {
      if (++word == begins_.size()) return size_;
      bits = begins_[word] | (or_free ? ~held_[word] : 0);
    }
    return std::min(word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)), size_);
  }

  std::size_t size_;
  std::vector<std::uint64_t> begins_;
  std::vector<std::uint64_t> held_;
};

// The names' bytes and sizes, apart: twelve bytes a name where a
// string_view takes sixteen, at the building's widest.
class Automaton::NameBytes {
 public:
  NameBytes(const std::vector<std::uint32_t>& ids, NameOf name_of) {
    data_.reserve(ids.size());
    sizes_.reserve(ids.size());
    for (std::uint32_t id : ids) {
      std::string_view name = name_of(id);
      data_.push_back(name.data());
      sizes_.push_back(static_cast<std::uint32_t>(name.size()));
    }
  }
  std::size_t count() const { return sizes_.size(); }
  std::size_t size(std::uint32_t k) const { return sizes_[k]; }
  unsigned byte(std::uint32_t k, std::size_t i) const { return static_cast<unsigned char>(data_[k][i]); }
  std::string_view name(std::uint32_t k) const { return std::string_view(data_[k], sizes_[k]); }

 private:
  std::vector<const char*> data_;
  std::vector<std::uint32_t> sizes_;
};

void Automaton::build_trie(const std::vector<std::uint32_t>& ids, NameOf name_of,
                           Blocks<unsigned char>& labels, ChildCounts& children,
                           std::vector<std::uint32_t>& output_nodes) {
  auto count_children = [&](std::uint32_t node, std::uint32_t count) {
    children.counts.push_back(static_cast<unsigned char>(count));
    if (count > 255) children.with_every_byte.push_back(node);
  };
  const NameBytes names(ids, name_of);
  starts_.assign(std::size_t{1} << 16, 0);
  for (std::uint32_t k = 0; k < names.count(); ++k) {
    std::string_view name = names.name(k);
    if (name.size() == 1) {
      for (unsigned next = 0; next < 256; ++next) starts_[byte_of(name, 0) << 8 | next] = 1;
    } else {
      starts_[byte_of(name, 0) << 8 | byte_of(name, 1)] = 1;
    }
  }
  std::vector<std::uint32_t> order(names.count());
  for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  std::vector<std::uint32_t> scratch;
  labels.push_back(0);
  // Each name ends at one node: the outputs' exact size, and no copy in
  // growing.
  output_names_.reserve(names.count());
  output_nodes.reserve(names.count());
  auto name_ends = [&](std::uint32_t at, std::uint32_t k) {
    output_nodes.push_back(at);
    output_names_.push_back(ids[k]);
  };
  // A level's groups are its nodes, in order from the level's first; a
  // group's children are the next level's groups within it.
  Level level(order.size());
  std::size_t groups = order.empty() ? 0 : 1;
  std::uint32_t node = kRoot;
  std::uint32_t next_node = 1;
  for (std::size_t depth = 0; groups > 0; ++depth) {
    std::size_t next_groups = 0;
    for (std::size_t begin = level.next_begin(0); begin < level.size();) {
      const std::size_t end = level.end_of(begin);
      const std::uint32_t first_child = next_node;
      if (end - begin == 1) {
        // One name: the most common group by far, deep in the trie.
        std::uint32_t k = order[begin];
        if (names.size(k) == depth) {
          name_ends(node, k);
          level.let_go(begin);
        } else {
          labels.push_back(static_cast<unsigned char>(names.byte(k, depth)));
          ++next_groups;
          ++next_node;
        }
        count_children(node, next_node - first_child);
        ++node;
        begin = level.next_begin(end);
        continue;
      }
      std::uint32_t* first = order.data() + begin;
      std::uint32_t* rest =
          std::partition(first, order.data() + end, [&](std::uint32_t k) { return names.size(k) == depth; });
      for (const std::uint32_t* it = first; it != rest; ++it) {
        name_ends(node, *it);
        level.let_go(static_cast<std::size_t>(it - order.data()));
      }
      auto from = static_cast<std::uint32_t>(rest - order.data());
      auto to = static_cast<std::uint32_t>(end);
      sort_by_byte(order, from, to, depth, names, scratch);
      for (std::uint32_t i = from; i < to;) {
        unsigned byte = names.byte(order[i], depth);
        std::uint32_t j = i + 1;
        while (j < to && names.byte(order[j], depth) == byte) ++j;
        labels.push_back(static_cast<unsigned char>(byte));
        level.begin_at(i);
        ++next_groups;
        ++next_node;
        i = j;
      }
      count_children(node, next_node - first_child);
      ++node;
      begin = level.next_begin(end);
    }
    groups = next_groups;
  }
}

void Automaton::sort_by_byte(std::vector<std::uint32_t>& order, std::uint32_t begin, std::uint32_t end,
                             std::size_t depth, const NameBytes& names, std::vector<std::uint32_t>& scratch) {
  if (end - begin < kCountingSortFrom) {
    std::sort(order.data() + begin, order.data() + end,
              [&](std::uint32_t a, std::uint32_t b) { return names.byte(a, depth) < names.byte(b, depth); });
    return;
  }
  std::size_t counts[257] = {};
  for (std::uint32_t i = begin; i < end; ++i) ++counts[names.byte(order[i], depth) + 1];
  for (std::size_t b = 1; b < 257; ++b) counts[b] += counts[b - 1];
  scratch.resize(end - begin);
  for (std::uint32_t i = begin; i < end; ++i) {
    scratch[counts[names.byte(order[i], depth)]++] = order[i];
  }
  std::copy(scratch.begin(), scratch.end(), order.data() + begin);
}

// The outputs were listed with their nodes, in the nodes' order: each
// node's first name stays, found by counting the nodes with outputs
// before it, and the rare others (names spelt alike) go to a list.
void Automaton::index_outputs(const std::vector<std::uint32_t>& output_nodes) {
  has_outputs_.resize(labels_.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < output_nodes.size(); ++i) {
    if (i > 0 && output_nodes[i] == output_nodes[i - 1]) {
      more_outputs_.emplace_back(output_nodes[i], output_names_[i]);
      continue;
    }
    has_outputs_.set(output_nodes[i]);
    output_names_[kept++] = output_names_[i];
  }
  output_names_.resize(kept);
  outputs_before_.reserve(has_outputs_.words());
  std::uint32_t before = 0;
  for (std::size_t w = 0; w < has_outputs_.words(); ++w) {
    outputs_before_.push_back(before);
    before += static_cast<std::uint32_t>(__builtin_popcountll(has_outputs_.word(w)));
  }
}

void Automaton::link_failures() {
  std::size_t nodes = labels_.size();
  fail_.assign(nodes, kRoot);
  for (std::uint32_t child = first_child_[kRoot]; child < first_child_[kRoot + 1]; ++child) {
    root_next_[labels_[child]] = child;
  }
  reports_ = has_outputs_;
  for (std::uint32_t node = 0; node < nodes; ++node) {
    for (std::uint32_t child = first_child_[node]; child < first_child_[node + 1]; ++child) {
      if (node != kRoot) fail_[child] = step(fail_[node], labels_[child]);
    }
    if (node == kRoot) continue;
    // The nearest node with outputs on the failure chain.
    std::uint32_t failure = fail_[node];
    std::uint32_t link = has_outputs_[failure] ? failure : kRoot;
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

std::size_t Automaton::room_for_rows() const {
  std::size_t node_bytes =
      labels_.size() * (sizeof(labels_[0]) + sizeof(first_child_[0]) + sizeof(fail_[0])) +
      output_names_.size() * sizeof(output_names_[0]) +
      (more_outputs_.size() + links_.size()) * sizeof(links_[0]) + held_beside_;
  return node_bytes + kRowBytesLeast < kAutomatonBytes ? kAutomatonBytes - node_bytes : kRowBytesLeast;
}

void Automaton::fill_dense_rows(std::size_t row_bytes) {
  bool in_a_name[256] = {};
  for (std::size_t node = 1; node < labels_.size(); ++node) in_a_name[labels_[node]] = true;
  classes_ = 1;
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (in_a_name[byte]) class_of_[byte] = static_cast<std::uint32_t>(classes_++);
  }
  // Row offsets are multiples of four, so that an entry's two low bits
  // are free for the flags.
  stride_ = static_cast<std::uint32_t>((classes_ + 3) / 4 * 4);
  row_bytes = std::max(std::min(row_bytes, room_for_rows()), kRowBytesLeast);
  // One row is the parked row.
  std::size_t rows = row_bytes / (std::size_t{stride_} * sizeof(std::uint32_t)) - 1;
  dense_rows_ = static_cast<std::uint32_t>(std::min(rows, labels_.size()));
  dense_.assign(std::size_t{dense_rows_ + 1} * stride_, 0);  // every byte leads to the root
  // The parked row, past the states' rows, leads only to itself.
  std::fill(dense_.data() + parked_row(), dense_.data() + dense_.size(), parked_row());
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

std::uint32_t Automaton::entry_for(std::uint32_t node) const {
  std::uint32_t flags = reports_.test(node) ? kMayReport : 0;
  if (node < dense_rows_) return node * stride_ | flags;
  return node << 2 | kLeavesRows | flags;
}

}  // namespace selection
