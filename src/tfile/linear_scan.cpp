#include "tfile/linear_scan.h"

#include <algorithm>
#include <numeric>

namespace tfile {

namespace {

template <bool Fold>
inline uint8_t symbol(uint8_t c) {
  return Fold ? foldLetterCase(c) : c;
}

// The longest prefix of the piece that ends with c, from the longest one (state, shorter
// than the piece) that ended before it.
inline int32_t advance(int32_t state, uint8_t c, const char* piece, const int32_t* borders) {
  while (state > 0 && static_cast<uint8_t>(piece[state]) != c) state = borders[state - 1];
  return static_cast<uint8_t>(piece[state]) == c ? state + 1 : 0;
}

template <bool Fold>
class LinearScan {
 public:
  LinearScan(const uint8_t* data, const SearchPlan& plan, ScanGuard& guard)
      : data_(data), plan_(plan), guard_(guard) {
    const std::size_t others = plan.pieces.size() - 1;
    guard.streams.assign(others, ScanGuard::PieceStream{});
    if (guard.order.size() != others) {
      guard.order.resize(others);
      std::iota(guard.order.begin(), guard.order.end(), 1);
    }
  }
  ~LinearScan() { guard_.linearBytes += fed_; }
  LinearScan(const LinearScan&) = delete;
  LinearScan& operator=(const LinearScan&) = delete;

  int64_t run(int64_t candidate, int64_t to, int64_t leastRun, int64_t& resume) {
    const PatternPiece& first = plan_.pieces[0];
    const char* bytes = plan_.folded.data();
    const int32_t* borders = plan_.borders.data() + first.borders;
    int32_t state = 0;
    for (int64_t i = candidate;; ++i) {
      // Every start before i - state is decided: the first piece's table holds no partial
      // match that begins earlier.
      if (i - state >= to) break;
      if (i - candidate >= leastRun) {
        resume = i - state;
        return -1;
      }
      state = advance(state, symbol<Fold>(data_[i]), bytes, borders);
      ++fed_;
      if (state < first.length) continue;
      state = borders[first.length - 1];
      const int64_t start = i + 1 - first.length;
      if (othersMatch(start)) return start;
    }
    resume = to;
    return -1;
  }

 private:
  bool othersMatch(int64_t start) {
    std::vector<int32_t>& order = guard_.order;
    for (std::size_t x = 0; x < order.size(); ++x) {
      const std::size_t j = static_cast<std::size_t>(order[x]);
      const PatternPiece& piece = plan_.pieces[j];
      if (!pieceAt(start + piece.offset, piece, guard_.streams[j - 1])) {
        // The piece that failed is asked first from now on: on self-similar data the same
        // piece tends to fail again, and asking it first keeps each start to one question.
        std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(x),
                    order.begin() + static_cast<std::ptrdiff_t>(x) + 1);
        return false;
      }
    }
    return true;
  }

  // Whether the piece occurs at p. A piece is asked at increasing offsets, so its table
  // reads the file forward only; a gap behind its last read starts it afresh.
  bool pieceAt(int64_t p, const PatternPiece& piece, ScanGuard::PieceStream& stream) {
    const char* bytes = plan_.folded.data() + piece.offset;
    const int32_t* borders = plan_.borders.data() + piece.borders;
    const int64_t end = p + piece.length;
    if (stream.next <= p) stream = {p, 0};
    int64_t next = stream.next;
    int32_t state = stream.state;
    bool found = false;
    while (next < end) {
      state = advance(state, symbol<Fold>(data_[next]), bytes, borders);
      ++next;
      if (state == piece.length) {
        found = next == end;
        state = borders[piece.length - 1];
      }
      // Without a partial match as long as the bytes read since p, the piece cannot begin
      // at p.
      if (next < end && state < next - p) break;
    }
    fed_ += static_cast<uint64_t>(next - stream.next);
    stream = {next, state};
    return found;
  }

  const uint8_t* data_;
  const SearchPlan& plan_;
  ScanGuard& guard_;
  uint64_t fed_ = 0;
};

}  // namespace

int64_t scanLinear(const uint8_t* data, int64_t candidate, int64_t to, int64_t run,
                   const SearchPlan& plan, ScanGuard& guard, int64_t& resume) {
  if (plan.ignoreCase) return LinearScan<true>(data, plan, guard).run(candidate, to, run, resume);
  return LinearScan<false>(data, plan, guard).run(candidate, to, run, resume);
}

}  // namespace tfile
