// Text ports: a plain, gzip or BGZF file (told from its first bytes) read to
// its end line by line, with advancing reads into a buffer of one size and
// then, after a rewind, with non-advancing reads into a small one.  The
// input is the file.
#include <string>

#include "../harness.hpp"
#include "../targets.hpp"
#include "foundations/fileio.hpp"

namespace kv_fuzz {

namespace {

void read_to_end(fileio::Ioport& p, std::size_t length, bool advance) {
  std::string line(length, ' ');
  int ios = 0;
  // Each read takes at least one byte of the file or ends it; the guard
  // only bounds a reader that would not.
  for (long guard = 0; guard < 4'000'000; ++guard) {
    fileio::readline(p, line, advance ? "yes" : "no", ios);
    if (ios != 0 && ios != -2) break;
  }
}

}  // namespace

int port(const std::uint8_t* data, std::size_t size) {
  setup("port");
  put_file("p.txt", as_text(data, size));
  (void)fileio::isgzipped("p.txt");
  fileio::Ioport p;
  int ios = 0;
  fileio::open_port("p.txt", p, "r", ios);
  if (ios == 0) {
    read_to_end(p, 200, true);
    int st = 0;
    fileio::rewind_port(p, st);
    if (st == 0) read_to_end(p, 7, false);
    fileio::close_port(p, st);
  }
  clear_files();
  return 0;
}

}  // namespace kv_fuzz
