// Large text files made on the processor's threads and written in order:
// the items of a file (its SNP lines, its members' rows) are cut into
// pieces that the threads make side by side, each into a text of its own,
// while the caller's thread writes the pieces that are done in turn, a
// large write each.  The file is the one the items would make one after
// the other; a few pieces are held at a time.
//   if (block_output::write_pieces(unit, n, block_output::grain(line_bytes), true,
//           [&](std::size_t first, std::size_t last, block_output::Text& t) {
//             for (std::size_t i = first; i < last; ++i) t.add(line(i));
//           }) == status::interrupted) ...  // the file is not finished
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace block_output {

// A text that grows at its end; its room is not cleared beforehand, so a
// writer fills in place only the bytes it keeps.
//   Text t; char* p = t.room(8); std::memcpy(p, "\t0/1\t1/1", 8); t.end_at(p + 4);  ->  "\t0/1"
class Text {
 public:
  // Room for at least n more bytes past the end; the pointer is where the
  // next byte goes, valid until the next call that grows the text.
  char* room(std::size_t n);
  // The text now ends at end, within the room just given.
  void end_at(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  void add(std::string_view s);
  void add(char c) { *room(1) = c; ++size_; }
  void clear() { size_ = 0; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_.get(), size_}; }
  char* data() { return data_.get(); }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

// The items to a piece for items of about item_bytes of text each: a
// piece of about piece_bytes, at least one item.
std::size_t grain(std::size_t item_bytes, std::size_t piece_bytes = std::size_t{1} << 19);

using Make = std::function<void(std::size_t first, std::size_t last, Text& text)>;
using Check = std::function<void(std::size_t first, std::size_t last, Text& text)>;

// The items 0..n-1 as pieces of `grain` items each (the last may have
// fewer): make(first, last, text) adds the text of the piece's items to its
// text (empty when it is called), on the processor's threads (all on the
// caller's when threads is false: items that read what the caller alone
// may read).  The caller's thread writes the pieces on unit u in order as
// they are done, each after check(first, last, text) when check is given:
// it may print what the piece found, or make its text again.  At most two
// pieces a thread are held at a time; a piece is made only once the
// pieces before it leave it room.  What make or check throws is thrown
// again once every piece begun is done.  ring, when given, keeps the
// pieces' texts (their room) for the next call.  A ctrl-C (the interrupt
// counter raised) stops the writing before the next piece: the result is
// then status::interrupted, and the file holds only the pieces before it
// (its caller drops it); else status::ok.
[[nodiscard]] int write_pieces(int u, std::size_t n, std::size_t grain, bool threads, const Make& make,
                  const Check& check = nullptr, std::vector<Text>* ring = nullptr);

}  // namespace block_output
