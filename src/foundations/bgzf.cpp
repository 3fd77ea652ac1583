#include "foundations/bgzf.hpp"

#include <cstring>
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
    zlib_inflate(read_cdata, -15, total, zbuffer, status, clen, zbufend);
    if (status == 0) check_block(total, isize, crc, status);
    // Nothing of a damaged block is delivered: the read ends with its status.
    if (status != 0) return false;
    ++port.blocks_read;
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
