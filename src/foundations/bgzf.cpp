#include "foundations/bgzf.hpp"

#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/units.hpp"
#include "foundations/zlib_streams.hpp"

namespace bgzf {

namespace {

// Compressed bytes of one block, one buffer for the line reader and one for
// positioning, allocated once for the run.
unsigned char read_cdata[cdata_size];
unsigned char seek_cdata[cdata_size];

constexpr unsigned char magic[4] = {31, 139, 8, 4};
constexpr int header_and_trailer = 19;  // BSIZE + 1 = 12 + XLEN + CDATA + 8

std::uint32_t le16(const unsigned char* b) {
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8);
}
std::uint32_t le32(const unsigned char* b) {
  return le16(b) | (le16(b + 2) << 16);
}

void could_not_read() { outstream::line("ERROR: Could not read file!"); }

#if defined(__x86_64__) && defined(__GNUC__)
// The CRC-32 of the gzip trailer by carry-less multiplication, 64 bytes a
// step: the checksum of every block is otherwise a fifth of the reading.
// crc and the result are the running value as zlib keeps it inverted
// (~crc32); n a multiple of 16, at least 64.
[[gnu::target("pclmul,sse4.1")]] inline __m128i load16(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// acc folded over 128 bits (by the constants k) onto next.
[[gnu::target("pclmul,sse4.1")]] inline __m128i fold16(__m128i acc, __m128i next, __m128i k) {
  const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, next), lo);
}
[[gnu::target("pclmul,sse4.1")]] std::uint32_t folded_crc(const unsigned char* buf, std::size_t n,
                                                           std::uint32_t crc) {
  alignas(16) static constexpr std::uint64_t k1k2[2] = {0x0154442bd4ULL, 0x01c6e41596ULL};
  alignas(16) static constexpr std::uint64_t k3k4[2] = {0x01751997d0ULL, 0x00ccaa009eULL};
  alignas(16) static constexpr std::uint64_t k5k0[2] = {0x0163cd6124ULL, 0x0000000000ULL};
  alignas(16) static constexpr std::uint64_t poly[2] = {0x01db710641ULL, 0x01f7011641ULL};
  __m128i x1 = load16(buf), x2 = load16(buf + 16), x3 = load16(buf + 32), x4 = load16(buf + 48);
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  buf += 64;
  n -= 64;
  while (n >= 64) {
    const __m128i x5 = _mm_clmulepi64_si128(x1, x0, 0x00), x6 = _mm_clmulepi64_si128(x2, x0, 0x00),
                  x7 = _mm_clmulepi64_si128(x3, x0, 0x00), x8 = _mm_clmulepi64_si128(x4, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x11);
    x3 = _mm_clmulepi64_si128(x3, x0, 0x11);
    x4 = _mm_clmulepi64_si128(x4, x0, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), load16(buf));
    x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), load16(buf + 16));
    x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), load16(buf + 32));
    x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), load16(buf + 48));
    buf += 64;
    n -= 64;
  }
  // The four lanes into one, then the 16-byte steps left.
  x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  x1 = fold16(x1, x2, x0);
  x1 = fold16(x1, x3, x0);
  x1 = fold16(x1, x4, x0);
  while (n >= 16) {
    x1 = fold16(x1, load16(buf), x0);
    buf += 16;
    n -= 16;
  }
  // 128 bits to 64, then Barrett reduction to 32.
  x2 = _mm_clmulepi64_si128(x1, x0, 0x10);
  x3 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_srli_si128(x1, 8);
  x1 = _mm_xor_si128(x1, x2);
  x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, x3);
  x1 = _mm_clmulepi64_si128(x1, x0, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  x2 = _mm_and_si128(x1, x3);
  x2 = _mm_clmulepi64_si128(x2, x0, 0x10);
  x2 = _mm_and_si128(x2, x3);
  x2 = _mm_clmulepi64_si128(x2, x0, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}
#endif

// zlib's crc32 of n bytes, the bulk of a long buffer by folded_crc where
// the processor has carry-less multiplication.
std::uint32_t block_crc(const unsigned char* p, std::size_t n) {
  std::uint32_t crc = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (n >= 64 && __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1")) {
    const std::size_t bulk = n & ~std::size_t{15};
    crc = ~folded_crc(p, bulk, ~crc);
    p += bulk;
    n -= bulk;
  }
#endif
  return static_cast<std::uint32_t>(::crc32(crc, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(n)));
}

// The inflated data of a block against its trailer: the size must be ISIZE
// and the CRC32 must match, or the block is damaged (one changed byte can
// turn 6.5 into 9.5 and still inflate).  ios: 0, or -93 after a message.
void check_block(std::int64_t total, std::uint32_t isize, std::uint32_t crc, int& ios) {
  using formatter::iw;
  if (total != static_cast<std::int64_t>(isize)) {
    outstream::line("ERROR: BGZF block inflates to " + iw(total, 0) + " bytes, not its ISIZE " +
                    iw(isize, 0) + ".");
    ios = -93;
    return;
  }
  const auto sum = block_crc(reinterpret_cast<const unsigned char*>(zlib_streams::zbuffer),
                             static_cast<std::size_t>(total));
  if (static_cast<std::uint32_t>(sum) != crc) {
    outstream::line("ERROR: BGZF block fails its CRC32 check.");
    ios = -93;
  }
}

// Reading ahead.  A port read on block after block (the usual whole scan
// of a file) has the blocks after the one in hand read and inflated on
// other threads, so that inflating, most of the cost of reading, overlaps
// the work on the lines.  Only blocks found sound (whole, inflating to
// their ISIZE of one or more bytes, CRC32 matching) are delivered from
// there, in file order; at any other block the reading ahead ends and the
// block is read here as it would be without it, so that every message and
// status is the same.  The threads read through a descriptor of their own
// at positions they are given and touch nothing else: the unit is left
// where a read of its own would have left it.
class Read_ahead {
 public:
  Read_ahead() = default;
  Read_ahead(const Read_ahead&) = delete;
  Read_ahead& operator=(const Read_ahead&) = delete;
  ~Read_ahead() { stop(); }

  // The port's next block into the shared buffer when it was read ahead
  // (true).  False: the caller reads the block itself, at the unit's
  // position; the reading ahead has then ended, or starts from the block
  // after it.
  bool deliver(fileio::Ioport& port);
  // A block of the unit has just been read and found sound by the caller.
  void note_read(int unit);
  // Ends the reading ahead (the threads joined) and forgets the unit.
  void stop();

 private:
  struct Slot {
    std::int64_t at = 0;    // 1-based file position of the block
    std::int64_t size = 0;  // its bytes; 0 where no block could be read
    std::uint32_t isize = 0;
    bool sound = false;
    bool ready = false;
    std::vector<unsigned char> block;
    std::vector<char> data;
  };
  static constexpr std::size_t nslots = 32;

  void start(int unit, std::int64_t at);
  void work();
  std::int64_t block_size(Slot& s, std::int64_t at) const;
  void inflate(Slot& s) const;

  // Reading ahead of this unit (its stream, for a unit closed and opened
  // again on another file) from position next.
  bool running_ = false;
  int unit_ = -1;
  const void* stream_ = nullptr;
  std::int64_t next_ = 0;
  // Sound blocks the caller read in a row, and where the last one ended.
  int in_row_ = 0;
  std::int64_t last_end_ = 0;
  int fd_ = -1;
  std::vector<std::thread> threads_;
  // Shared with the threads, under m_: blocks are numbered in file order,
  // claimed_ of them handed to a thread, taken_ delivered.  Block n lives
  // in slot n % nslots; the last block taken is read from its slot until
  // the next is taken, so a thread claims block n only once block
  // n - nslots + 1 is taken.
  std::mutex m_;
  std::condition_variable work_cv_, ready_cv_;
  std::vector<Slot> slots_;
  std::int64_t claimed_ = 0, taken_ = 0;
  std::int64_t scan_at_ = 0;  // where the next block to claim begins
  bool scanning_ = false;     // false once a block could not be sized
  bool stopping_ = false;
};

// Threads that inflate ahead: none on a single processor, at most four.
unsigned read_ahead_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n <= 1 ? 0u : std::min(4u, n - 1);
}

bool Read_ahead::deliver(fileio::Ioport& port) {
  using namespace zlib_streams;
  const std::int64_t here = units::tell(port.unit);
  const void* const stream = units::handle(port.unit);
  if (!running_) {
    if (in_row_ < 2 || port.unit != unit_ || stream != stream_ || here != last_end_ || here < 1)
      return false;
    start(port.unit, here);
    if (!running_) return false;
  }
  if (port.unit != unit_ || stream != stream_ || here != next_) {
    stop();
    return false;
  }
  std::unique_lock<std::mutex> lk(m_);
  Slot& s = slots_[static_cast<std::size_t>(taken_ % nslots)];
  // The block that ends the scan is claimed, and delivered as unsound, so
  // the second case is only a guard.
  if (claimed_ <= taken_) work_cv_.notify_all();
  ready_cv_.wait(lk, [&] { return (claimed_ > taken_ && s.ready) || (!scanning_ && claimed_ <= taken_); });
  if (claimed_ <= taken_ || !s.sound) {
    lk.unlock();
    stop();
    return false;
  }
  // The block is delivered where it lies; its slot is held until the next
  // one is taken (the one held before is free from now on).
  zdata = s.data.data();
  zbufend = static_cast<std::int32_t>(s.isize);
  port.block_start = s.at;
  next_ = s.at + s.size;
  s.ready = false;
  ++taken_;
  // A thread waiting for room is woken once half the slots are free, not
  // for each; it wakes the next one when there is more to claim.
  const bool wake = (taken_ & (nslots / 2 - 1)) == 0;
  lk.unlock();
  if (wake) work_cv_.notify_one();
  // Where a read of the block would have left the unit.
  if (units::seek(port.unit, next_) != 0) {
    stop();
    return false;
  }
  ++port.blocks_read;
  return true;
}

void Read_ahead::note_read(int unit) {
  const std::int64_t here = units::tell(unit);
  const void* const stream = units::handle(unit);
  in_row_ = unit == unit_ && stream == stream_ && in_row_ > 0 ? in_row_ + 1 : 1;
  unit_ = unit;
  stream_ = stream;
  last_end_ = here;
}

void Read_ahead::start(int unit, std::int64_t at) {
  const unsigned nthreads = read_ahead_threads();
  FILE* const f = units::handle(unit);
  if (nthreads == 0 || f == nullptr) return;
  struct stat st{};
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return;
  fd_ = fcntl(fileno(f), F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) return;
  if (slots_.empty()) {
    slots_.resize(nslots);
    for (Slot& s : slots_) {
      s.block.resize(cdata_size);
      s.data.resize(zlib_streams::zbuffer_size);
    }
  }
  for (Slot& s : slots_) s.ready = false;
  claimed_ = taken_ = 0;
  scan_at_ = at;
  scanning_ = true;
  stopping_ = false;
  unit_ = unit;
  stream_ = f;
  next_ = at;
  running_ = true;
  threads_.reserve(nthreads);
  // The threads take no signals (they inherit the mask they are started
  // with): an interrupt goes to the reader, as it does without them.
  sigset_t all, before;
  sigfillset(&all);
  const bool masked = pthread_sigmask(SIG_SETMASK, &all, &before) == 0;
  try {
    for (unsigned t = 0; t < nthreads; ++t) threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for do as well; none leaves the reading here.
    if (threads_.empty()) {
      ::close(fd_);
      fd_ = -1;
      running_ = false;
    }
  }
  if (masked) pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void Read_ahead::stop() {
  in_row_ = 0;
  unit_ = -1;
  stream_ = nullptr;
  if (!running_) return;
  {
    const std::lock_guard<std::mutex> lk(m_);
    stopping_ = true;
  }
  work_cv_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  ::close(fd_);
  fd_ = -1;
  running_ = false;
}

void Read_ahead::work() {
  std::unique_lock<std::mutex> lk(m_);
  for (;;) {
    work_cv_.wait(lk, [&] {
      return stopping_ || (scanning_ && claimed_ + 1 < taken_ + static_cast<std::int64_t>(nslots));
    });
    if (stopping_) return;
    // Blocks are sized one after another under the lock, to find where the
    // next begins; they are read and inflated outside it.
    Slot& s = slots_[static_cast<std::size_t>(claimed_ % nslots)];
    ++claimed_;
    s.at = scan_at_;
    s.size = block_size(s, scan_at_);
    s.sound = false;
    if (s.size > 0) scan_at_ += s.size;
    else scanning_ = false;
    const bool more = scanning_ && claimed_ + 1 < taken_ + static_cast<std::int64_t>(nslots);
    lk.unlock();
    if (more) work_cv_.notify_one();
    if (s.size > 0) inflate(s);
    lk.lock();
    s.ready = true;
    ready_cv_.notify_one();
  }
}

// The bytes of the block at 1-based position at, from its header as
// read_bgzf_block checks it; 0 for anything that read would refuse or
// could not read.
std::int64_t Read_ahead::block_size(Slot& s, std::int64_t at) const {
  unsigned char* const h = s.block.data();
  if (pread(fd_, h, 12, static_cast<off_t>(at - 1)) != 12) return 0;
  if (h[0] != magic[0] || h[1] != magic[1] || h[2] != magic[2] || h[3] != magic[3]) return 0;
  const std::uint32_t xlen = le16(h + 10);
  if (12 + xlen > cdata_size) return 0;
  if (xlen > 0 && pread(fd_, h + 12, xlen, static_cast<off_t>(at - 1 + 12)) != static_cast<ssize_t>(xlen))
    return 0;
  std::uint32_t count = 0, bsize = 0;
  bool have_bc = false;
  while (count + 4 <= xlen) {
    const unsigned char* const sf = h + 12 + count;
    const std::uint32_t slen = le16(sf + 2);
    if (count + 4 + slen > xlen) return 0;
    if (sf[0] == 'B' && sf[1] == 'C') {
      if (slen != 2 || have_bc) return 0;
      bsize = le16(sf + 4);
      have_bc = true;
    }
    count += 4 + slen;
  }
  if (count != xlen || bsize == 0 || bsize < xlen + header_and_trailer) return 0;
  return static_cast<std::int64_t>(bsize) + 1;
}

// Reads and inflates the sized block of slot s: sound when it is whole, its
// ISIZE is 1 to zbuffer_size bytes and its data inflate to them with the
// CRC32 of the trailer.
void Read_ahead::inflate(Slot& s) const {
  const auto n = static_cast<std::size_t>(s.size);
  unsigned char* const b = s.block.data();
  if (pread(fd_, b, n, static_cast<off_t>(s.at - 1)) != static_cast<ssize_t>(n)) return;
  const std::uint32_t xlen = le16(b + 10);
  const std::uint32_t crc = le32(b + n - 8);
  s.isize = le32(b + n - 4);
  if (s.isize == 0 || s.isize > static_cast<std::uint32_t>(zlib_streams::zbuffer_size)) return;
  const int clen = static_cast<int>(n) - 12 - static_cast<int>(xlen) - 8;
  std::int64_t total = 0;
  int st = 0;
  zlib_streams::zlib_inflate(b + 12 + xlen, -15, total, s.data.data(), st, clen,
                             static_cast<int>(s.isize));
  s.sound = st == 0 && total == static_cast<std::int64_t>(s.isize) &&
            block_crc(reinterpret_cast<const unsigned char*>(s.data.data()), s.isize) == crc;
}

Read_ahead ahead;

// Reads the next block of the port that holds data into the shared buffer.
// A block of no data is passed over wherever it stands (bgzip writes one
// at the end of every file, so files joined by cat hold them in the middle,
// and some writers flush empty blocks); only the one that ends the file
// ends the data.  A file whose last block holds data has lost its end: the
// read fails, so that no reader takes the part that is left for the whole.
bool refill(fileio::Ioport& port, int& status) {
  using namespace zlib_streams;
  status = 0;
  for (;;) {
    if (ahead.deliver(port)) return true;
    port.block_start = units::tell(port.unit);
    int clen = 0;
    std::uint32_t isize = 0, crc = 0;
    read_bgzf_block(port.unit, read_cdata, clen, isize, crc, status);
    // No byte left where a block should begin: the end-of-file block is
    // missing (the message has been printed).
    if (status == -1) status = -94;
    if (status != 0) return false;
    zbufend = static_cast<std::int32_t>(isize);
    if (isize == 0) {
      if (!units::at_end(port.unit)) continue;
      // The end-of-file block.  Stay on it, so that a further read finds it
      // again and reports the end quietly instead of a read past the file.
      if (units::seek(port.unit, port.block_start) != 0) status = -94;
      return false;
    }
    std::int64_t total = 0;
    zdata = zbuffer;
    zlib_inflate(read_cdata, -15, total, zbuffer, status, clen, zbufend);
    if (status == 0) check_block(total, isize, crc, status);
    // Nothing of a damaged block is delivered: the read ends with its status.
    if (status != 0) return false;
    ++port.blocks_read;
    ahead.note_read(port.unit);
    return true;
  }
}

}  // namespace

void read_bgzf_block(int unit, unsigned char* cdata, int& cdata_len, std::uint32_t& isize,
                     std::uint32_t& crc, int& ios) {
  using formatter::iw;
  ios = 0;
  cdata_len = 0;
  isize = 0;
  crc = 0;
  unsigned char h[12];
  const std::int64_t at = units::tell(unit);
  int st = units::read_bytes(unit, h, 10);
  if (st != 0) {
    could_not_read();
    // No byte left is the end of the data; a header begun and cut is not.
    ios = st == -1 && units::tell(unit) != at ? -94 : st;
    return;
  }
  if (h[0] != magic[0] || h[1] != magic[1] || h[2] != magic[2] || h[3] != magic[3]) {
    outstream::line("ERROR: Bad magic number! Expected 31-139-8-4 but read " + iw(h[0], 0) +
                    "-" + iw(h[1], 0) + "-" + iw(h[2], 0) + "-" + iw(h[3], 0));
    ios = -99;
    return;
  }
  // From here on a short read means a block cut off inside: say so, since
  // the -1 it returns would otherwise pass for a normal end of file.
  if ((st = units::read_bytes(unit, h, 2)) != 0) {
    could_not_read();
    ios = st == -1 ? -94 : st;
    return;
  }
  const std::uint32_t xlen = le16(h);
  std::uint32_t count = 0, bsize = 0;
  bool have_bc = false;
  while (count < xlen) {
    unsigned char sf[4];
    if ((st = units::read_bytes(unit, sf, 4)) != 0) {
      could_not_read();
      ios = st == -1 ? -94 : st;
      return;
    }
    const std::uint32_t slen = le16(sf + 2);
    if (sf[0] == 'B' && sf[1] == 'C') {
      if (slen != 2) {
        outstream::line("ERROR: slen " + iw(slen, 0) + " /= 2");
        ios = -98;
        return;
      }
      if (have_bc) {
        outstream::line("ERROR: duplicate field with block size");
        ios = -97;
        return;
      }
      if ((st = units::read_bytes(unit, h, 2)) != 0) {
        could_not_read();
        ios = st == -1 ? -94 : st;
        return;
      }
      bsize = le16(h);
      have_bc = true;
      count += 6;
    } else {
      // Another writer's subfield: skip its data (cdata serves as scratch).
      if (slen > 0 && (st = units::read_bytes(unit, cdata, slen)) != 0) {
        could_not_read();
        ios = st == -1 ? -94 : st;
        return;
      }
      count += slen + 4;
    }
  }
  if (count != xlen) {
    outstream::line("ERROR: total length of subfields is " + iw(count, 0) +
                    " bytes but must be " + iw(xlen, 0) + ".");
    ios = -96;
    return;
  }
  if (bsize == 0) {
    outstream::line("ERROR: Block size not found in any subfield.");
    ios = -95;
    return;
  }
  // A block size smaller than its own header and trailer would give a
  // negative data length: refuse the block rather than inflate anything.
  if (bsize < xlen + header_and_trailer) {
    outstream::line("ERROR: BGZF bad block_size = " + iw(bsize, 0) + " for xlen = " +
                    iw(xlen, 0));
    ios = -96;
    return;
  }
  const int clen = static_cast<int>(bsize - xlen - header_and_trailer);
  if (clen > 0 && (st = units::read_bytes(unit, cdata, static_cast<std::size_t>(clen))) != 0) {
    could_not_read();
    ios = st == -1 ? -94 : st;
    return;
  }
  if ((st = units::read_bytes(unit, h, 8)) != 0) {
    could_not_read();
    ios = st == -1 ? -94 : st;
    return;
  }
  crc = le32(h);
  isize = le32(h + 4);
  cdata_len = clen;
  if (isize > static_cast<std::uint32_t>(zlib_streams::zbuffer_size)) {
    outstream::line("ERROR: BGZF bad input_size = " + iw(isize, 0) + " block_size=" +
                    iw(clen, 0));
    ios = -96;
    return;
  }
}

void bgzf_read(fileio::Ioport& port, std::string& line, std::string_view advance, int& ios) {
  zlib_streams::assemble_line(port, line, fileio::is_advancing(advance), refill, ios);
}

void bgzf_read(fileio::Ioport& port, std::string& line, int& ios) {
  zlib_streams::assemble_line(port, line, true, refill, ios);
}

bool bgzf_read_whole(fileio::Ioport& port, std::string& whole, int& ios) {
  return zlib_streams::append_line(port, whole, refill, ios);
}

void bgzf_release(const fileio::Ioport& port) {
  if (port.type == fileio::bgzf_port) ahead.stop();
}

std::int64_t bgzf_tell(const fileio::Ioport& port) {
  using namespace zlib_streams;
  if (port.type != fileio::bgzf_port || port.position < 0 || port.block_start < 1) return -1;
  if (zbufpos >= 1 && zbufpos <= zbufend)
    return ((port.block_start - 1) << 16) | static_cast<std::int64_t>(zbufpos - 1);
  // The block is used up: the next byte begins the block after it.
  const std::int64_t next = units::tell(port.unit);
  return next < 1 ? -1 : (next - 1) << 16;
}

void bgzf_seek(fileio::Ioport& port, std::int64_t block_address, std::int64_t in_block_offset,
               int& ios) {
  using namespace zlib_streams;
  ios = 0;
  if (port.type != fileio::bgzf_port) {
    ios = -1;
    return;
  }
  // Reading ahead goes on: the block sought is read here, and a read after
  // it takes the next block from there when that is the one read ahead (a
  // seek to the block in hand, say), else ends it.
  int st = units::seek(port.unit, block_address);
  if (st != 0) {
    ios = st;
    return;
  }
  int clen = 0;
  std::uint32_t isize = 0, crc = 0;
  read_bgzf_block(port.unit, seek_cdata, clen, isize, crc, st);
  if (st != 0) {
    port.position = -1;
    zbufpos = 0;
    ios = st;
    return;
  }
  zbufend = static_cast<std::int32_t>(isize);
  if (isize == 0) {
    zbufpos = 0;
    if (!units::at_end(port.unit)) {
      // A block of no data inside the file: the text from here is that of
      // the blocks after it, which the next read fetches.
      port.block_start = block_address;
      return;
    }
    units::seek(port.unit, block_address);  // stay on the end-of-file block
    port.position = -1;
    ios = -1;
    return;
  }
  std::int64_t total = 0;
  zdata = zbuffer;
  zlib_inflate(seek_cdata, -15, total, zbuffer, ios, clen, zbufend);
  if (ios == 0) check_block(total, isize, crc, ios);
  if (ios != 0) {
    port.position = -1;
    zbufpos = 0;
    zbufend = 0;
    return;
  }
  ++port.blocks_read;
  port.block_start = block_address;
  // An offset past the block's data leaves the block consumed: the next read
  // goes on with the following block.
  if (in_block_offset < 0) in_block_offset = 0;
  if (in_block_offset > static_cast<std::int64_t>(zbufend) + 1) in_block_offset = zbufend + 1;
  zbufpos = static_cast<std::int32_t>(in_block_offset);
}

}  // namespace bgzf
