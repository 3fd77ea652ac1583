// The system's memory pages, asked for and handed back in whole ranges: a
// large store's pages come in one request (or in the system's large pages)
// instead of a fault per 4 KiB, and bytes no longer read are returned
// without being written.  Every routine degrades to plain memory use where
// the system lacks the request.
//   p = allocate_large(25 << 20);  // aligned room, its pages in place
//   release(p, 1 << 22);            // the first 4 MiB handed back
//   std::free(p);
#pragma once
#include <cstddef>

namespace pages {

// Asks for the whole pages among n bytes at p at once, as though written:
// nothing is written.  Nothing happens where the system cannot (the pages
// then come one by one, as they are first written).
void populate(void* p, std::size_t n);
// Room for n bytes (at least one), to be freed with std::free, or null.
// Room of 2 MiB and more is aligned on the system's large pages and asks
// for them, its pages in place, or (placed false) coming as they are
// first written: room that other threads fill is not asked for in one
// request, which would hold up the caller's own requests for memory while
// it lasts.
unsigned char* allocate_large(std::size_t n, bool placed = true);
// Hands the whole pages among n bytes at p back to the system; they read
// as zeros when next touched.
void release(void* p, std::size_t n);
// Sets n bytes at p to zero, the whole pages among them handed back rather
// than written.
void clear(void* p, std::size_t n);
// Lets the heap grow in the system's large pages: its free end is made
// `room` bytes long (at most 30 MiB) in large pages, and it keeps that
// much free at its end when it grows again or gives memory back; blocks of
// up to 4 MiB come from the heap instead of pages of their own.  The many
// small blocks of a large read (a name and notes for each of 100,000
// loci) then fault in 2 MiB at a time rather than 4 KiB.  Called at start.
void prefer_large_heap(std::size_t room);

// The bytes of memory the program may hold at most: the machine's memory,
// or less under a limit set on the process (its address space or data
// size) or on its control group; 0 when none of them can be read.  A
// count of things that would not fit is refused before any work.
double holdable_bytes();

}  // namespace pages
