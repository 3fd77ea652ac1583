#include "foundations/units.hpp"

#include "foundations/pages.hpp"
#include "foundations/timelib.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace units {
namespace {

struct Unit {
  FILE* fp = nullptr;
  std::string name;
  bool owned = false;
  std::vector<char> buf;  // read buffer for text records
  std::size_t pos = 0, end = 0;
  bool eof = false;
  bool mid_record = false;  // a non-advancing read left a record open
  bool pending_cr = false;  // last record ended at CR: swallow a following LF
  bool failed = false;      // a write or flush failed
  bool answers = false;     // attached as a stand-in for a person at a terminal
  std::string temp;         // "whole" files: the temporary file written
  std::string dest;         // and the file it replaces at the close
};

Unit table[max_unit];
bool initialised = false;
// The buffer of standard output when it is a file or a pipe (the C library
// takes a size only with a buffer given; it lives as long as the program).
char stdout_buffer[std::size_t{1} << 16];

void init() {
  if (initialised) return;
  initialised = true;
  table[keyboard].fp = stdin;
  table[screen].fp = stdout;
  table[0].fp = stderr;
  // Output to a file or a pipe goes out in blocks of 64 KB rather than the
  // C library's 4 KB: a table of 200,000 lines is a few hundred writes
  // instead of thousands (every command still ends with a flush).  A
  // terminal keeps its line buffering.
  if (::isatty(::fileno(stdout)) != 1)
    std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
}

Unit* get(int u) {
  init();
  if (u < 0 || u >= max_unit) return nullptr;
  return &table[u];
}

// Refills the read buffer; false at end of data or error (errno kept).
// The temporary file that stands in for `name` until it is complete: in the
// same folder, so that the final rename stays within one file system.  Its
// mode is that of the file it replaces, or the usual one for a new file.
FILE* open_temp(const std::string& name, std::string& temp) {
  const std::size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  temp = dir + "." + base + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    temp.clear();
    return nullptr;
  }
  struct stat st {};
  mode_t mode = 0;
  if (::stat(name.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  (void)::fchmod(fd, mode);
  FILE* fp = fdopen(fd, "w+b");
  if (!fp) {
    ::close(fd);
    ::unlink(temp.c_str());
    temp.clear();
  }
  return fp;
}

// Gives the complete temporary file the name of the file it replaces, in
// one step.  An old file is exchanged with it rather than renamed over: a
// rename over a file makes some file systems write the new file out to the
// disk before the rename returns (and wait for any such write of the old
// one), which for a large file costs more than writing it did.  The old
// contents, then under the temporary name, are removed.
bool put_in_place(const std::string& temp, const std::string& dest) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, dest.c_str(), RENAME_EXCHANGE) == 0) {
    (void)::unlink(temp.c_str());
    return true;
  }
  // No old file, or a file system without the exchange.
  return std::rename(temp.c_str(), dest.c_str()) == 0;
}

bool refill(Unit& x, int& err) {
  if (x.buf.empty()) x.buf.resize(65536);
  x.pos = 0;
  x.end = std::fread(x.buf.data(), 1, x.buf.size(), x.fp);
  if (x.end == 0) {
    if (std::ferror(x.fp)) err = errno ? errno : EIO;
    x.eof = true;
    return false;
  }
  return true;
}

}  // namespace

bool is_open(int u) {
  Unit* x = get(u);
  return x && x->fp;
}

int open(int u, const std::string& name, Status st, bool binary, bool writable) {
  Unit* x = get(u);
  if (!x) return EBADF;
  if (x->fp) close(u);
  FILE* fp = nullptr;
  switch (st) {
    case Status::old_file:
      fp = std::fopen(name.c_str(), writable ? "r+b" : "rb");
      break;
    case Status::new_file: {
      int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd < 0) return errno ? errno : EEXIST;
      fp = fdopen(fd, "wb");
      if (!fp) ::close(fd);
      break;
    }
    case Status::replace:
      fp = std::fopen(name.c_str(), "w+b");
      break;
    case Status::append:
      fp = std::fopen(name.c_str(), "ab");
      break;
    case Status::unknown:
      fp = std::fopen(name.c_str(), "r+b");
      if (!fp && errno == ENOENT) fp = std::fopen(name.c_str(), "w+b");
      break;
    case Status::whole: {
      struct stat st {};
      const bool special = ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
      if (special) {
        fp = std::fopen(name.c_str(), "wb");
      } else {
        // The folder must take the file itself: a name that cannot be
        // created is refused before anything is written.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
        if (fd < 0) return errno ? errno : EIO;
        ::close(fd);
        if (st.st_mode == 0) ::unlink(name.c_str());
        // Through a symbolic link the file it names is replaced, not the link.
        x->dest = name;
        if (char* real = ::realpath(name.c_str(), nullptr)) {
          x->dest = real;
          std::free(real);
        }
        fp = open_temp(x->dest, x->temp);
      }
      break;
    }
  }
  (void)binary;  // the C stream is byte-exact either way on POSIX
  if (!fp) return errno ? errno : EIO;
  x->fp = fp;
  x->name = name;
  x->owned = true;
  x->pos = x->end = 0;
  x->eof = x->mid_record = x->pending_cr = x->failed = false;
  return 0;
}

int close(int u, bool del) {
  Unit* x = get(u);
  if (!x || !x->fp) return 0;
  int rc = 0;
  if (x->owned) {
    if (std::fflush(x->fp) != 0 || std::ferror(x->fp)) x->failed = true;
    rc = std::fclose(x->fp);
  } else {
    std::fflush(x->fp);
  }
  if (x->failed) rc = EIO;
  if (!x->temp.empty()) {
    if (rc == 0 && !del && !put_in_place(x->temp, x->dest)) rc = EIO;
    if (rc != 0 || del) ::unlink(x->temp.c_str());
    x->temp.clear();
    x->dest.clear();
  } else if (del && !x->name.empty()) {
    std::remove(x->name.c_str());
  }
  x->failed = false;
  x->answers = false;
  x->fp = nullptr;
  x->owned = false;
  x->name.clear();
  x->pos = x->end = 0;
  x->eof = x->mid_record = x->pending_cr = false;
  // The standard streams come back when their unit is closed.
  if (u == keyboard) x->fp = stdin;
  if (u == screen) x->fp = stdout;
  if (u == 0) x->fp = stderr;
  return rc == 0 ? 0 : EIO;
}

const std::string& name(int u) {
  static const std::string none;
  Unit* x = get(u);
  return x ? x->name : none;
}

FILE* handle(int u) {
  Unit* x = get(u);
  return x ? x->fp : nullptr;
}

void attach(int u, FILE* fp, const std::string& nm, bool owned, bool answers) {
  Unit* x = get(u);
  if (!x) return;
  if (x->fp && x->owned) std::fclose(x->fp);
  x->fp = fp;
  x->name = nm;
  x->owned = owned;
  x->answers = answers;
  x->pos = x->end = 0;
  x->eof = x->mid_record = x->pending_cr = x->failed = false;
}

void write(int u, std::string_view text) {
  Unit* x = get(u);
  if (!x || !x->fp || text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), x->fp) != text.size()) x->failed = true;
}

void flush(int u) {
  Unit* x = get(u);
  if (x && x->fp && std::fflush(x->fp) != 0) x->failed = true;
}

bool is_terminal(int u) {
  Unit* x = get(u);
  return x && x->fp && (x->answers || ::isatty(::fileno(x->fp)) == 1);
}

bool write_failed(int u) {
  Unit* x = get(u);
  return x && x->fp && (x->failed || std::ferror(x->fp) != 0);
}

void flush_all() {
  init();
  for (auto& x : table)
    if (x.fp) std::fflush(x.fp);
}

int read_record(int u, char* dst, std::size_t cap, bool advance, std::size_t* len) {
  std::size_t copied = 0;
  if (len) *len = 0;
  Unit* x = get(u);
  if (!x || !x->fp) return EBADF;
  int err = 0;
  bool begun = x->mid_record;  // a continued record counts as begun
  bool overflow = false;       // advancing read: skipping the record's tail
  for (;;) {
    // A record that never ends (a device, say) is given up on an interrupt.
    if (x->pos >= x->end && interrupt::irupt >= 1) {
      if (len) *len = copied;
      return EINTR;
    }
    if (x->pos >= x->end && (x->eof || !refill(*x, err))) {
      if (len) *len = copied;
      if (err) return err;
      x->pending_cr = false;
      if (!begun) return -1;
      // Last record without a line end: delivered like any other.
      x->mid_record = false;
      if (len) *len = copied;
      return advance ? 0 : -2;
    }
    if (x->pending_cr) {  // CR at the end of the last buffer: swallow its LF
      x->pending_cr = false;
      if (x->buf[x->pos] == '\n') {
        ++x->pos;
        continue;
      }
    }
    begun = true;
    const char* b = x->buf.data() + x->pos;
    std::size_t n = x->end - x->pos, k = 0;
    {
      // The first line end of either kind, found a word at a time.
      const void* lf = std::memchr(b, '\n', n);
      k = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - b) : n;
      const void* cr = std::memchr(b, '\r', k);
      if (cr) k = static_cast<std::size_t>(static_cast<const char*>(cr) - b);
    }
    if (!overflow) {
      std::size_t room = cap - copied;
      std::size_t take = k < room ? k : room;
      if (take) std::memcpy(dst + copied, b, take);
      copied += take;
      if (take < k) {
        if (!advance) {  // deliver this piece; the next read goes on
          x->pos += take;
          x->mid_record = true;
          if (len) *len = copied;
          return 0;
        }
        overflow = true;
      }
    }
    x->pos += k;
    if (k == n) continue;  // no line end in the buffer yet
    char c = x->buf[x->pos++];
    if (c == '\r') {
      if (x->pos < x->end) {
        if (x->buf[x->pos] == '\n') ++x->pos;
      } else {
        x->pending_cr = true;
      }
    }
    x->mid_record = false;
    if (len) *len = copied;
    return advance ? 0 : -2;
  }
}

int read_rest(int u, std::string& text) {
  Unit* x = get(u);
  if (!x || !x->fp) return EBADF;
  bool open_record = x->mid_record;  // bytes given since the last line end
  int err = 0;
  for (;;) {
    if (x->pos >= x->end && (x->eof || !refill(*x, err))) break;
    const char* b = x->buf.data() + x->pos;
    const std::size_t n = x->end - x->pos;
    x->pos = x->end;
    std::size_t k = 0;
    if (x->pending_cr) {  // CR at the end of the last piece: swallow its LF
      x->pending_cr = false;
      if (b[0] == '\n') k = 1;
    }
    // Runs without a CR are copied whole; each CR ends a record, and so
    // does a CR LF pair.
    while (k < n) {
      const void* cr = std::memchr(b + k, '\r', n - k);
      const std::size_t e = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - b) : n;
      text.append(b + k, e - k);
      if (e > k) open_record = b[e - 1] != '\n';
      if (e == n) break;
      text += '\n';
      open_record = false;
      k = e + 1;
      if (k == n) x->pending_cr = true;
      else if (b[k] == '\n') ++k;
    }
  }
  x->mid_record = false;
  if (open_record) text += '\n';  // the last record, without a line end
  x->pending_cr = false;
  return err;
}

int longest_record(int u, std::size_t piece, std::int64_t& longest) {
  longest = 0;
  Unit* x = get(u);
  if (!x || !x->fp) return EBADF;
  piece = std::max<std::size_t>(piece, 1);
  // The record at hand: its bytes so far, the end of its last non-blank
  // byte, and whether it has begun (a byte or its line end seen).
  std::int64_t length = 0, nonblank = 0;
  bool begun = x->mid_record;
  const auto measure = [&]() {
    const auto p = static_cast<std::int64_t>(piece);
    const std::int64_t full = length > p ? (length - 1) / p : 0;
    longest = std::max(longest, full * p + std::max<std::int64_t>(nonblank - full * p, 0));
    length = nonblank = 0;
    begun = false;
  };
  int err = 0;
  for (;;) {
    if (x->pos >= x->end) {
      if (interrupt::irupt >= 1) return EINTR;
      if (x->eof || !refill(*x, err)) break;
    }
    const char* b = x->buf.data();
    std::size_t k = x->pos;
    const std::size_t n = x->end;
    if (x->pending_cr) {  // CR at the end of the last buffer: swallow its LF
      x->pending_cr = false;
      if (b[k] == '\n') {
        x->pos = k + 1;
        continue;
      }
    }
    begun = true;
    while (k < n) {
      // The next line end of either kind: looked for byte by byte in a
      // short line, a word at a time beyond.
      std::size_t e = k;
      const std::size_t near = std::min(n, k + 32);
      while (e < near && b[e] != '\n' && b[e] != '\r') ++e;
      if (e == near && e < n) {
        const void* lf = std::memchr(b + e, '\n', n - e);
        const std::size_t to = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - b) : n;
        const void* cr = std::memchr(b + e, '\r', to - e);
        e = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - b) : to;
      }
      for (std::size_t j = e; j > k; --j) {
        if (b[j - 1] != ' ') {
          nonblank = length + static_cast<std::int64_t>(j - k);
          break;
        }
      }
      length += static_cast<std::int64_t>(e - k);
      if (e == n) {
        k = n;
        break;  // the record goes on in the next buffer
      }
      const bool cr = b[e] == '\r';
      k = e + 1;
      if (cr) {
        if (k < n) {
          if (b[k] == '\n') ++k;
        } else {
          x->pending_cr = true;
        }
      }
      measure();
      if (k < n) begun = true;
    }
    x->pos = k;
  }
  x->pending_cr = false;
  x->mid_record = false;
  if (err) return err;
  if (begun) measure();  // the last record, without a line end
  return 0;
}

int rewind(int u) {
  Unit* x = get(u);
  if (!x || !x->fp) return EBADF;
  std::clearerr(x->fp);
  if (std::fseek(x->fp, 0, SEEK_SET) != 0) return errno ? errno : EIO;
  x->pos = x->end = 0;
  x->eof = x->mid_record = x->pending_cr = false;
  return 0;
}

int seek(int u, std::int64_t pos1) {
  Unit* x = get(u);
  if (!x || !x->fp) return EBADF;
  if (pos1 < 1) return EINVAL;
  std::clearerr(x->fp);
  if (fseeko(x->fp, static_cast<off_t>(pos1 - 1), SEEK_SET) != 0) return errno ? errno : EIO;
  x->pos = x->end = 0;
  x->eof = x->mid_record = x->pending_cr = false;
  return 0;
}

std::int64_t tell(int u) {
  Unit* x = get(u);
  if (!x || !x->fp) return -1;
  return static_cast<std::int64_t>(ftello(x->fp)) + 1;
}

int read_bytes(int u, void* dst, std::size_t n) {
  Unit* x = get(u);
  if (!x || !x->fp) return EBADF;
  if (n == 0) return 0;
  std::size_t got = std::fread(dst, 1, n, x->fp);
  if (got == n) return 0;
  if (std::ferror(x->fp)) return errno ? errno : EIO;
  return -1;
}

bool at_end(int u) {
  Unit* x = get(u);
  if (!x || !x->fp) return true;
  const int c = std::getc(x->fp);
  if (c == EOF) {
    std::clearerr(x->fp);
    return true;
  }
  std::ungetc(c, x->fp);
  return false;
}

void fatal(std::string_view message) {
  if (!message.empty()) {
    write(screen, message);
    write(screen, "\n");
  }
  flush_all();
  std::exit(1);
}

void out_of_memory() { fatal("Allocation would exceed memory limit"); }

bool fits_in_memory(double bytes) {
  const double room = pages::holdable_bytes();
  return room <= 0.0 || bytes <= room;
}

}  // namespace units
