#include "foundations/fileio.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sys/stat.h>

#include "foundations/bgzf.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "foundations/zlib_streams.hpp"

namespace fileio {

namespace {

constexpr int first_pool_unit = 8;
constexpr int last_pool_unit = 99;

}  // namespace

bool is_advancing(std::string_view advance) { return text::trim(advance) == "yes"; }

int newlun() {
  for (int u = first_pool_unit; u <= last_pool_unit; ++u)
    if (!units::is_open(u)) return u;
  units::fatal("No available i/o streams!");
}

void newlun(int& unit) { unit = newlun(); }

namespace {

// The compression kind of isgzipped; a file that cannot be opened is
// reported only when asked (a port's opener leaves that to its caller).
int compression_kind(std::string_view name, bool report_open_failure) {
  const std::string nm(text::trim(name));
  const int u = newlun();
  if (units::open(u, nm, units::Status::old_file, true) != 0) {
    if (report_open_failure) outstream::line("ERROR: Cannot open " + text::quoted(nm) + ".");
    return 0;
  }
  unsigned char b[16];
  int kind = 0;
  if (units::read_bytes(u, b, 3) != 0) {
    // Shorter than the magic: plain text to a port (an empty or one-line
    // file is read as any other); only a caller asking what it is hears.
    if (report_open_failure) outstream::line("ERROR: Could not read header of " + text::quoted(nm) + ".");
  } else if (b[0] == 31 && b[1] == 139 && b[2] == 8) {
    kind = 1;
    // The header bgzip gives every block: OS 255, XLEN 6, a subfield of
    // length 2 (its "BC" identifier is not looked at).
    if (units::read_bytes(u, b + 3, 13) == 0 && b[9] == 255 && b[10] == 6 && b[15] == 0)
      kind = 2;
  }
  units::close(u);
  return kind;
}

}  // namespace

int isgzipped(std::string_view name) { return compression_kind(name, true); }

void open_port(std::string_view name, Ioport& port, std::string_view action, int& ios) {
  ios = 0;
  const std::string_view nm = text::trim(name);
  if (nm.empty()) {
    outstream::line("ERROR: No file name given.");
    ios = 1;
    return;
  }
  const std::string_view act = text::trim(action);
  const bool reading = act != "w";
  port.action = act.empty() ? ' ' : act[0];
  int kind = 0;
  // A file about to be created has no header to look at: probing it would
  // only report it missing.
  struct stat sb;
  // A file that cannot be opened is reported once, by the caller, in its own
  // words (the failed open below gives it a non-zero ios).
  if (reading || ::stat(std::string(nm).c_str(), &sb) == 0) kind = compression_kind(nm, false);
  if (kind == 0) {
    const int u = newlun();
    ios = units::open(u, std::string(nm), reading ? units::Status::old_file
                                                  : units::Status::new_file,
                      false, !reading);
    port.name = text::pad(nm, name_length);
    port.type = plain_port;
    port.unit = u;
    port.position = 0;
    port.gz_handle = nullptr;
    return;
  }
  if (kind == 2 && reading) {
    const int u = newlun();
    ios = units::open(u, std::string(nm), units::Status::old_file, true);
    port.name = text::pad(nm, name_length);
    port.type = bgzf_port;
    port.unit = u;
    port.position = 0;
    port.gz_handle = nullptr;
    zlib_streams::zbufpos = 0;
    return;
  }
  std::string mode(act);
  mode += 'b';
  zlib_streams::fgz_open(nm, mode, port, ios);
}

void readline(Ioport& port, std::string& line, std::string_view advance, int& ios) {
  ios = 0;
  switch (port.type) {
    case plain_port: {
      // Only what the record leaves of the buffer is blanked (a data line
      // fills most of it).
      std::size_t len = 0;
      ios = units::read_record(port.unit, line.data(), line.size(), is_advancing(advance), &len);
      std::fill(line.begin() + static_cast<std::ptrdiff_t>(std::min(len, line.size())), line.end(), ' ');
      break;
    }
    case gzip_port:
      zlib_streams::fgz_read(port, line, advance, ios);
      break;
    case bgzf_port:
      bgzf::bgzf_read(port, line, advance, ios);
      break;
    default:
      break;
  }
}

void readline(Ioport& port, std::string& line, int& ios) { readline(port, line, "yes", ios); }

void read_text(Ioport& port, std::string& text, int& ios) {
  text.clear();
  ios = 0;
  switch (port.type) {
    case plain_port:
      ios = units::read_rest(port.unit, text);
      return;
    case gzip_port:
    case bgzf_port:
      for (;;) {
        const bool got = port.type == bgzf_port ? bgzf::bgzf_read_whole(port, text, ios)
                                                : zlib_streams::fgz_read_whole(port, text, ios);
        if (!got) {
          if (ios == -1) ios = 0;
          return;
        }
        text += '\n';
      }
    default:
      return;
  }
}

void close_port(Ioport& port, int& ios) {
  ios = 0;
  switch (port.type) {
    case plain_port:
      units::close(port.unit);
      break;
    case bgzf_port:
      bgzf::bgzf_release(port);
      units::close(port.unit);
      break;
    case gzip_port:
      zlib_streams::fgz_close(port, ios);
      break;
    default:
      break;
  }
}

void rewind_port(Ioport& port, int& ios) {
  ios = 0;
  switch (port.type) {
    case plain_port:
      ios = units::rewind(port.unit);
      break;
    case bgzf_port:
      bgzf::bgzf_release(port);
      ios = units::rewind(port.unit);
      zlib_streams::zbufpos = 0;
      break;
    case gzip_port:
      zlib_streams::fgz_rewind(port, ios);
      break;
    default:
      break;
  }
  port.position = 0;
}

void seek_port(Ioport& port, std::int64_t pos, int& ios) {
  ios = 0;
  switch (port.type) {
    case gzip_port:
      zlib_streams::fgz_seek(port, pos, ios);
      break;
    case bgzf_port:
      ios = -1;
      port.position = -1;
      break;
    default:
      break;
  }
}

std::int64_t port_position(const Ioport& port) { return port.position; }

void writeline(Ioport& port, std::string_view text, std::string_view advance, int& ios) {
  ios = 0;
  switch (port.type) {
    case plain_port:
      units::write(port.unit, text);
      if (text::trim(advance) != "no") units::write(port.unit, "\n");
      break;
    case gzip_port:
    case bgzf_port:
      zlib_streams::fgz_write(port, text, advance, ios);
      break;
    default:
      break;
  }
}

void writeline(Ioport& port, std::string_view text, int& ios) {
  writeline(port, text, "yes", ios);
}

std::int64_t readbigreal(int unit, std::int64_t n, std::vector<float>& values) {
  if (n <= 0) return 0;
  const std::size_t need = static_cast<std::size_t>(n) + 1;
  if (values.size() < need) values.resize(need);
  FILE* fp = units::handle(unit);
  // At most 2^28 values (1 GiB) per transfer.
  constexpr std::int64_t piece = std::int64_t{1} << 28;
  std::int64_t done = 0;
  while (fp && done < n) {
    const std::int64_t k = std::min(piece, n - done);
    const std::size_t got =
        std::fread(values.data() + 1 + done, sizeof(float), static_cast<std::size_t>(k), fp);
    done += static_cast<std::int64_t>(got);
    if (static_cast<std::int64_t>(got) < k) break;
  }
  std::fill(values.begin() + 1 + done, values.begin() + 1 + n,
            std::numeric_limits<float>::quiet_NaN());
  return done;
}

}  // namespace fileio
