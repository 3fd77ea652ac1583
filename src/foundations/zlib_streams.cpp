#include "foundations/zlib_streams.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <zlib.h>
// zlib.h defines zlib_version as a macro for zlibVersion(); our routine of
// that name must not be rewritten by it.
#undef zlib_version

#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

namespace zlib_streams {

char zbuffer[zbuffer_size];
const char* zdata = zbuffer;
std::int32_t zbufpos = 0;
std::int32_t zbufend = zbuffer_size;

namespace {

gzFile handle_of(const fileio::Ioport& port) { return port.gz_handle; }

// Refills zbuffer from the gzip stream.  zlib reports the end of a healthy
// stream as a read of 0 bytes with no error; a damaged or truncated member
// also ends the data but leaves an error behind, and that must not pass for
// a normal end of file.
bool gz_refill(fileio::Ioport& port, int& status) {
  status = 0;
  gzFile h = handle_of(port);
  if (!h) {
    status = -1;
    return false;
  }
  zdata = zbuffer;
  int n = gzread(h, zbuffer, static_cast<unsigned>(zbuffer_size));
  if (n > 0) {
    zbufend = n;
    return true;
  }
  int err = Z_OK;
  const char* msg = gzerror(h, &err);
  if (n < 0 || (err != Z_OK && err != Z_STREAM_END)) {
    std::string m = "ERROR: Could not read ";
    m += text::quoted(port.name);
    std::string_view why = msg ? std::string_view(msg) : std::string_view();
    // zlib starts its text with the file name; the message names it already.
    const std::string_view nm = text::trim(port.name);
    if (why.size() > nm.size() + 2 && why.substr(0, nm.size()) == nm &&
        why.substr(nm.size(), 2) == ": ")
      why.remove_prefix(nm.size() + 2);
    if (!why.empty()) {
      m += ": ";
      m += why;
    }
    outstream::line(m);
    status = -3;
  }
  return false;
}

}  // namespace

namespace {

// The walk of one line through the buffer, refilled as it is used up.
struct Line_walk {
  fileio::Ioport& port;
  Refill refill;
  std::int64_t consumed = 0;  // bytes of this line consumed
  int soft = 0;               // inflate status of a partly usable block
  int status = 0;             // the status of the refill that ended the data
  const char* b = nullptr;    // the bytes up to the next LF or the buffer's end
  std::size_t seg = 0;
  bool lf = false;            // an LF follows them
  // False when the data ended (status 0) or the refill failed.
  bool next() {
    if (zbufpos <= 0 || zbufpos > zbufend) {
      zbufpos = 0;
      int st = 0;
      if (!refill(port, st)) {
        status = st;
        return false;
      }
      if (st != 0) soft = st;
      zbufpos = 1;
    }
    b = zdata + (zbufpos - 1);
    const std::size_t n = static_cast<std::size_t>(zbufend - zbufpos + 1);
    const char* at = static_cast<const char*>(std::memchr(b, '\n', n));
    lf = at != nullptr;
    seg = lf ? static_cast<std::size_t>(at - b) : n;
    return true;
  }
  void use(std::size_t k) {
    zbufpos += static_cast<std::int32_t>(k);
    port.position += static_cast<std::int64_t>(k);
    consumed += static_cast<std::int64_t>(k);
    if (zbufpos > zbufend) zbufpos = 0;
  }
  // The end of the data is a failure, or a read of nothing: the port is
  // at its end.  Otherwise the line read so far is delivered as if an LF
  // followed (its bytes are counted; the next read reports the end).
  bool nothing_read(int& ios) {
    if (status == 0 && consumed > 0) return false;
    port.position = -1;
    ios = status != 0 ? status : -1;
    return true;
  }
};

}  // namespace

void assemble_line(fileio::Ioport& port, std::string& line, bool advancing, Refill refill,
                   int& ios) {
  ios = 0;
  const std::size_t cap = line.size();
  std::size_t copied = 0;
  // What the line does not fill is blank; only that is blanked, on the
  // way out (a long buffer holds a short line).
  struct Blank_rest {
    std::string& line;
    const std::size_t& copied;
    ~Blank_rest() { std::fill(line.begin() + static_cast<std::ptrdiff_t>(copied), line.end(), ' '); }
  } blank_rest{line, copied};
  bool copying = true;
  Line_walk w{port, refill};
  for (;;) {
    if (!w.next()) {
      if (w.nothing_read(ios)) return;
      ios = w.soft != 0 ? w.soft : (advancing ? 0 : -2);
      return;
    }
    if (copying) {
      std::size_t room = cap - copied;
      std::size_t take = w.seg <= room ? w.seg : room;
      if (take) std::memcpy(line.data() + copied, w.b, take);
      copied += take;
      if (take < w.seg) {
        copying = false;
        if (!advancing) {  // stop after the last copied byte; the line goes on
          w.use(take);
          ios = w.soft;
          return;
        }
      }
    }
    w.use(w.seg + (w.lf ? 1 : 0));
    if (w.lf) {
      ios = w.soft != 0 ? w.soft : (advancing ? 0 : -2);
      return;
    }
  }
}

bool append_line(fileio::Ioport& port, std::string& whole, Refill refill, int& ios) {
  ios = 0;
  const std::size_t start = whole.size();
  Line_walk w{port, refill};
  for (;;) {
    if (!w.next()) {
      if (w.nothing_read(ios)) {
        whole.resize(start);
        return false;
      }
      ios = w.soft;
      return w.soft == 0;
    }
    whole.append(w.b, w.seg);
    w.use(w.seg + (w.lf ? 1 : 0));
    if (w.lf) {
      ios = w.soft;
      return w.soft == 0;
    }
  }
}

bool line_in_buffer(fileio::Ioport& port, std::string_view& line) {
  if (zbufpos <= 0 || zbufpos > zbufend) return false;
  const char* const b = zdata + (zbufpos - 1);
  const auto n = static_cast<std::size_t>(zbufend - zbufpos + 1);
  const char* const at = static_cast<const char*>(std::memchr(b, '\n', n));
  if (at == nullptr) return false;
  const auto k = static_cast<std::size_t>(at - b);
  line = std::string_view(b, k);
  zbufpos += static_cast<std::int32_t>(k + 1);
  port.position += static_cast<std::int64_t>(k + 1);
  if (zbufpos > zbufend) zbufpos = 0;
  return true;
}

void fgz_open(std::string_view name, std::string_view mode, fileio::Ioport& port, int& ios) {
  ios = 0;
  port.name = text::pad(name, fileio::name_length);
  port.type = fileio::gzip_port;
  port.unit = -1;
  port.position = 0;
  std::string nm(text::trim(name));
  std::string md(text::trim(mode));
  port.gz_handle = gzopen(nm.c_str(), md.c_str());
  if (!port.gz_handle) ios = -1;
  zbufpos = 0;
}

void fgz_read(fileio::Ioport& port, std::string& line, std::string_view advance, int& ios) {
  assemble_line(port, line, fileio::is_advancing(advance), gz_refill, ios);
}

void fgz_read(fileio::Ioport& port, std::string& line, int& ios) {
  assemble_line(port, line, true, gz_refill, ios);
}

bool fgz_read_whole(fileio::Ioport& port, std::string& whole, int& ios) {
  return append_line(port, whole, gz_refill, ios);
}

namespace {

// Reads n little-endian bytes as a signed integer; false on a short read.
bool read_le(fileio::Ioport& port, int n, std::uint64_t& raw) {
  unsigned char b[8];
  gzFile h = handle_of(port);
  raw = 0;
  if (!h) return false;
  int got = gzread(h, b, static_cast<unsigned>(n));
  // A partial integer is no value: treat it like a read of no bytes.
  if (got != n) return false;
  for (int i = n - 1; i >= 0; --i) raw = (raw << 8) | b[i];
  return true;
}

}  // namespace

namespace {

// n bytes as one little-endian value, counted into the port's position; at
// the end of the data ios -1, raw 0 and the position -1.
void read_counted(fileio::Ioport& port, int n, std::uint64_t& raw, int& ios) {
  ios = 0;
  if (!read_le(port, n, raw)) {
    ios = -1;
    port.position = -1;
    raw = 0;
    return;
  }
  port.position += n;
}

}  // namespace

void fgz_read_integer(fileio::Ioport& port, std::int32_t& value, int& ios) {
  std::uint64_t raw = 0;
  read_counted(port, 4, raw, ios);
  value = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
}

void fgz_read_longint(fileio::Ioport& port, std::int64_t& value, int& ios) {
  std::uint64_t raw = 0;
  read_counted(port, 8, raw, ios);
  value = static_cast<std::int64_t>(raw);
}

void fgz_read_byte(fileio::Ioport& port, unsigned char& value, int& ios) {
  std::uint64_t raw = 0;
  read_counted(port, 1, raw, ios);
  value = static_cast<unsigned char>(raw);
}

void fgz_seek(fileio::Ioport& port, std::int64_t offset, int& ios) {
  ios = 0;
  zbufpos = 0;
  gzFile h = handle_of(port);
  if (!h || offset < 0 || offset > INT_MAX ||
      gzseek(h, static_cast<z_off_t>(offset), SEEK_SET) < 0) {
    ios = -1;
    port.position = -1;
    return;
  }
  port.position = static_cast<std::int64_t>(gztell(h));
}

void fgz_rewind(fileio::Ioport& port, int& ios) {
  ios = 0;
  zbufpos = 0;
  gzFile h = handle_of(port);
  int rc = h ? gzrewind(h) : -1;
  if (rc != 0) {
    ios = rc;
    port.position = -1;
  } else {
    port.position = 0;
  }
}

void fgz_data_length(std::string_view name, std::int64_t& length, int& ios) {
  ios = 0;
  length = 0;
  const std::string nm(text::trim(name));
  gzFile h = gzopen(nm.c_str(), "rb");
  if (!h) {
    ios = -1;
    return;
  }
  char chunk[16384];
  for (;;) {
    const int got = gzread(h, chunk, sizeof chunk);
    if (got < 0) {
      ios = -1;
      break;
    }
    if (got == 0) {
      // A file cut short ends like a whole one; zlib tells them apart.
      int err = Z_OK;
      gzerror(h, &err);
      if (err != Z_OK && err != Z_STREAM_END) ios = -1;
      break;
    }
    length += got;
  }
  gzclose(h);
}

bool fgz_read_rest(fileio::Ioport& port, std::string& bytes) {
  gzFile h = handle_of(port);
  if (!h) return false;
  char chunk[16384];
  for (;;) {
    const int got = gzread(h, chunk, sizeof chunk);
    if (got < 0) return false;
    if (got == 0) {
      // A file cut short ends like a whole one; zlib tells them apart.
      int err = Z_OK;
      gzerror(h, &err);
      return err == Z_OK || err == Z_STREAM_END;
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
    port.position += got;
  }
}

void fgz_close(fileio::Ioport& port, int& ios) {
  ios = 0;
  gzFile h = handle_of(port);
  if (!h) return;
  // The handle is freed by the close: forget it, so that a second close or a
  // read after the close cannot touch freed memory.
  port.gz_handle = nullptr;
  int rc = gzclose(h);
  if (rc != 0) ios = rc;
}

void fgz_error(const fileio::Ioport& port) {
  gzFile h = handle_of(port);
  if (!h) return;
  int err = Z_OK;
  const char* msg = gzerror(h, &err);
  if (!msg) return;
  std::size_t n = strnlen(msg, 255);
  if (n > 0) outstream::put(std::string_view(msg, n));
}

void fgz_write(fileio::Ioport& port, std::string_view text, std::string_view advance, int& ios) {
  ios = 0;
  gzFile h = handle_of(port);
  std::string_view t = text::rtrim(text);
  if (!h) {
    ios = -1;
    return;
  }
  while (!t.empty()) {
    std::size_t k = std::min<std::size_t>(t.size(), zbuffer_size);
    if (gzwrite(h, t.data(), static_cast<unsigned>(k)) <= 0) {
      ios = -1;
      return;
    }
    t.remove_prefix(k);
  }
  if (fileio::is_advancing(advance) && gzwrite(h, "\n", 1) <= 0) ios = -1;
}

void fgz_write(fileio::Ioport& port, std::string_view text, int& ios) {
  fgz_write(port, text, "yes", ios);
}

void zlib_inflate(const unsigned char* cdata, int window_bits, std::int64_t& total_out,
                  char* out, int& ios, int cdata_len, int out_len) {
  ios = 0;
  total_out = 0;
  z_stream strm;
  std::memset(&strm, 0, sizeof strm);
  int rc = inflateInit2_(&strm, window_bits, zlibVersion(), static_cast<int>(sizeof(z_stream)));
  if (rc != Z_OK) {
    ios = rc;
    return;
  }
  strm.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(cdata));
  strm.avail_in = cdata_len > 0 ? static_cast<uInt>(cdata_len) : 0u;
  strm.next_out = reinterpret_cast<Bytef*>(out);
  strm.avail_out = out_len > 0 ? static_cast<uInt>(out_len) : 0u;
  // The whole output area is given at once, so zlib keeps no window copy.
  do {
    rc = inflate(&strm, Z_FINISH);
  } while (rc == Z_OK);
  total_out = static_cast<std::int64_t>(strm.total_out);
  const bool room_left = strm.avail_out > 0;
  inflateEnd(&strm);
  // What the data did not fill is blank.
  if (out_len > total_out)
    std::memset(out + total_out, ' ', static_cast<std::size_t>(out_len - total_out));
  switch (rc) {
    case Z_STREAM_END: ios = 0; break;
    case Z_NEED_DICT: ios = -3; break;
    case Z_BUF_ERROR: ios = room_left ? -3 : -5; break;
    default: ios = rc; break;
  }
}

void zlib_version(std::string& text) {
  const char* v = zlibVersion();
  std::size_t n = v ? strnlen(v, text.size()) : 0;
  std::fill(text.begin(), text.end(), ' ');
  if (n) std::memcpy(text.data(), v, n);
}

void zlib_compileflags() {
  static const char* const size_names[4] = {"16", "32", "64", "Ot"};
  uLong f = zlibCompileFlags();
  auto s = [f](int pair) { return size_names[(f >> (2 * pair)) & 3u]; };
  std::string m = " uInt:";
  m += s(0);
  m += " uLong:";
  m += s(1);
  m += " voidfp:";
  m += s(2);
  m += " z_off_t:";
  m += s(3);
  outstream::line(m);
}

}  // namespace zlib_streams
