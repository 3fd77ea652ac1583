// BGZF blocks: the blocked gzip format written by bgzip and indexed by
// tabix.  Each block is a gzip member with a "BC" extra subfield holding its
// size, so a reader can jump to any block and to an offset inside its
// uncompressed data (a virtual offset: block address << 16 | in-block offset).
// Blocks are read here and raw-inflated into the shared zlib_streams buffer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "foundations/fileio.hpp"

namespace bgzf {

// Room a caller gives read_bgzf_block for the compressed data of one block.
constexpr int cdata_size = 65536;

// Reads the block at the unit's current byte position: its raw-deflate data
// into cdata (cdata_size bytes of room), their length, ISIZE and the CRC32
// (handed back; the line reader and bgzf_seek check them against the
// inflated data, -93 on a mismatch).  ios: 0, the read status of a short
// file (-1 at its end, -94 for a block cut off inside), -99 bad magic, -98 "BC" subfield of wrong length, -97 two
// "BC" subfields, -96 subfield lengths not adding up to XLEN, a block size
// too small for its own header or ISIZE above 65536, -95 no block size.
void read_bgzf_block(int unit, unsigned char* cdata, int& cdata_len, std::uint32_t& isize,
                     std::uint32_t& crc, int& ios);

// One line of a BGZF port (see zlib_streams::assemble_line).  Blocks of no
// data are passed over; the one that ends the file ends the data (-1).  A
// file that ends after a block of data, without that end-of-file block, has
// been cut: ios -94 once its lines are used up.
void bgzf_read(fileio::Ioport& port, std::string& line, std::string_view advance, int& ios);
void bgzf_read(fileio::Ioport& port, std::string& line, int& ios);
// The rest of the current line appended to whole, however long (see
// zlib_streams::append_line).
bool bgzf_read_whole(fileio::Ioport& port, std::string& whole, int& ios);

// Ends the reading ahead of the port (other threads inflate the blocks
// after the one in hand while a port is read on block after block); its
// close and rewind call this.
void bgzf_release(const fileio::Ioport& port);

// The virtual offset of the next byte a read of the port delivers (the
// buffered block's address << 16 | the offset in it), while the buffer
// holds the port's block; -1 when the port is not a BGZF port or its place
// is not known.
std::int64_t bgzf_tell(const fileio::Ioport& port);

// Positions the port at a virtual offset v: block_address = (v >> 16) + 1,
// in_block_offset = (v & 65535) + 1.  The next readline returns the text from
// there to the end of its line.  ios: 0, the unit's seek status (port left as
// it was), the block status, -1 at the end-of-file block, or the inflate
// status.  A block of no data inside the file positions the port at the
// start of the blocks after it.
void bgzf_seek(fileio::Ioport& port, std::int64_t block_address, std::int64_t in_block_offset,
               int& ios);

}  // namespace bgzf
