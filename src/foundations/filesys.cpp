#include "foundations/filesys.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/scanner.hpp"
#include "foundations/string_utilities.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"

using filesys::concat;
using numwords::is_strict_int;

namespace fs = std::filesystem;

namespace {

constexpr char dirsep = '/';
constexpr char pathsep = ':';
// An empty line buffer of reclen and filecols gets the length of the
// command buffers, as the readers pass those.
constexpr std::size_t empty_buffer_length = 20000;

std::string env(const char* var) {
  const char* v = std::getenv(var);
  return v ? std::string(v) : std::string();
}

// A file-name result: blank-padded to name_length, never cut.
std::string name_result(std::string_view s) {
  std::string r(s);
  if (r.size() < filesys::name_length) r.resize(filesys::name_length, ' ');
  return r;
}

// Stores s into a buffer, keeping the buffer's length when s fits in it.
void store(std::string& buf, std::string_view s) {
  if (s.size() <= buf.size())
    text::assign(buf, s);
  else
    buf.assign(s);
}

bool is_file(const std::string& path) {
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  return !ec && fs::exists(st) && !fs::is_directory(st);
}

// A scratch name "kv-" + 5 random lower-case letters + ext.
std::string scratch_name(std::string_view ext) {
  std::string letters(5, ' ');
  rngs::uniqnam(5, letters);
  return "kv-" + letters + std::string(ext);
}

// Creates a new scratch file in the current directory exclusively and opens it
// on unit u; path receives its name.  0 on success, -1 when every name tried
// existed, else the open's error.
int create_scratch(int u, std::string_view ext, std::string& path) {
  for (int k = 0; k < filesys::scratch_tries; ++k) {
    path = scratch_name(ext);
    int rc = units::open(u, path, units::Status::new_file, true);
    if (rc != EEXIST) return rc;
  }
  path.clear();
  return -1;
}

}  // namespace

void findfile(std::string& name, int& found) {
  found = 0;
  std::string file(text::trim(name));
  std::vector<std::string> dirs{"."};
  dirs.push_back(env("HOME"));
  std::string path = env("PATH");
  std::size_t p = 0;
  for (;;) {
    std::size_t q = path.find(pathsep, p);
    dirs.push_back(path.substr(p, q == std::string::npos ? std::string::npos : q - p));
    if (q == std::string::npos) break;
    p = q + 1;
  }
  for (const std::string& d : dirs) {
    // An empty entry would make the name absolute from the root directory.
    if (d.empty()) continue;
    std::string candidate = d + dirsep + file;
    if (is_file(candidate)) {
      store(name, candidate);
      found = 1;
      return;
    }
  }
}

namespace filesys {
void concat(std::string_view dir, std::string& path) {
  std::string d(text::trim(dir));
  std::string_view p = text::trim(path);
  if (p.size() >= 2 && p[0] == '~' && p[1] == dirsep) {
    p.remove_prefix(2);
    d = env("HOME");
    if (d.empty()) {
      std::string shortened(p);
      text::assign(path, shortened);
      return;
    }
  } else if (d.empty() || (!p.empty() && p[0] == dirsep)) {
    // Nothing to put in front, or the name is already absolute.
    return;
  }
  std::size_t n = path.size();
  if (d.size() + p.size() >= n) {
    outstream::screen_line("ERROR: Path name exceeds " + formatter::iw(static_cast<std::int64_t>(n), 3) +
                           " characters.");
    outstream::screen_line("       File path remains " + text::quoted(path) + ".");
    outstream::screen_line();
    return;
  }
  std::string joined = d;
  if (joined.back() != dirsep) joined += dirsep;
  joined += p;
  text::assign(path, joined);
}
}  // namespace filesys

void mktmpfil(int unit, std::string& name, std::string_view workdir, int& ios) {
  for (int k = 0; k < filesys::scratch_tries; ++k) {
    std::string buf = text::pad(scratch_name(".dat"), filesys::name_length);
    concat(workdir, buf);
    std::string path(text::trim(buf));
    int rc = units::open(unit, path, units::Status::new_file);
    if (rc == EEXIST) continue;
    ios = rc;
    name = rc == 0 ? buf : name_result("");
    return;
  }
  ios = -1;
  name = name_result("");
}

void delfile(std::string_view name, int plevel) {
  std::string path(text::trim(name));
  if (path.empty()) return;
  if (::unlink(path.c_str()) != 0) return;
  if (plevel >= 0) outstream::line("Deleted file " + text::quoted(path) + ".");
}

namespace filesys {
void unzipper(std::string_view file, std::string& tmpname, bool& unzipped) {
  tmpname = name_result(file);
  unzipped = false;
  std::string src(text::trim(file));
  if (src.empty()) {
    outstream::line("No pedigree file name given.");
    return;
  }
  if (fileio::isgzipped(src) == 0) return;

  int u = fileio::newlun();
  std::string scratch;
  if (create_scratch(u, ".txt", scratch) != 0) {
    outstream::line("ERROR: Could not create a scratch file to decompress " + text::quoted(src) + ".");
    tmpname = name_result("");
    return;
  }
  unzipped = true;
  tmpname = name_result(scratch);

  // Decompressed here with zlib: the same bytes as gzip -cd (every member of
  // a multi-member file, BGZF included), and no file name reaches a shell.
  bool ok = false;
  if (gzFile g = gzopen(src.c_str(), "rb")) {
    std::vector<char> buf(65536);
    int n = 0;
    while ((n = gzread(g, buf.data(), static_cast<unsigned>(buf.size()))) > 0)
      units::write(u, std::string_view(buf.data(), static_cast<std::size_t>(n)));
    ok = n == 0;
    if (gzclose_r(g) != Z_OK) ok = false;
  }
  if (units::close(u) != 0) ok = false;
  if (!ok) {
    outstream::line("ERROR: Could not decompress " + text::quoted(src) + ".");
    ::unlink(scratch.c_str());
  }
}

void shell(std::string_view line, int plevel) {
  std::string_view t = text::rtrim(line);
  std::size_t dollar = t.find('$');
  if (dollar == std::string_view::npos) return;
  t.remove_prefix(dollar + 1);
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  std::string cmd;
  cmd.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\\') {
      if (++i >= t.size()) break;
    }
    cmd += t[i];
  }
  if (plevel >= 0) {
    outstream::line("!");
    outstream::line("! \"" + cmd.substr(0, 75) + "\"");
    outstream::line("!");
  }
  if (cmd.empty()) return;
  // What was printed comes before the command's own output.
  units::flush_all();
  int rc = std::system(cmd.c_str());
  (void)rc;
}
}  // namespace filesys

namespace {

struct Entry {
  std::string name;
  bool dir = false;
};

// The entries of the current directory: ".." first (except at the root), then
// the names that do not begin with ".", in name order.
bool list_directory(std::vector<Entry>& entries) {
  entries.clear();
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  if (ec) return false;
  if (here.has_relative_path()) entries.push_back({"..", true});
  fs::directory_iterator it(here, ec), end;
  if (ec) return false;
  std::vector<Entry> found;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    std::string n = it->path().filename().string();
    if (n.empty() || n[0] == '.') continue;
    std::error_code ec2;
    found.push_back({n, it->is_directory(ec2)});
  }
  std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  entries.insert(entries.end(), found.begin(), found.end());
  return true;
}

// A reply that ival reads without complaint: a sign and digits; or, with a
// final K, M or G, a real number before it; or a real number with an
// exponent; whole and within the int32 range in each case.
bool reads_as_integer(std::string_view w) {
  if (w.empty()) return false;
  if (is_strict_int(w)) {
    char* endp = nullptr;
    std::string s(w);
    long long v = std::strtoll(s.c_str(), &endp, 10);
    return v >= -2147483647LL - 1 && v <= 2147483647LL;  // saturates beyond
  }
  bool exponent = w.find_first_of("dDeE") != std::string_view::npos;
  char last = w.back();
  bool suffix = last == 'K' || last == 'M' || last == 'G';
  if (!exponent && !suffix) return false;
  std::string s(w);
  double scale = 1;
  if (!exponent) {
    s.pop_back();
    scale = last == 'K' ? 1e3 : last == 'M' ? 1e6 : 1e9;
  }
  if (s.empty() || s.find_first_not_of("0123456789+-.dDeE") != std::string::npos) return false;
  for (char& c : s)
    if (c == 'd' || c == 'D') c = 'e';
  char* endp = nullptr;
  double v = std::strtod(s.c_str(), &endp);
  if (endp != s.c_str() + s.size() || !std::isfinite(v)) return false;
  v *= scale;
  return v == std::nearbyint(v) && std::fabs(v) <= 2147483647.0;
}

void show_listing(const std::vector<Entry>& entries, const std::string& filter) {
  std::error_code ec;
  outstream::screen_line("Directory: " + fs::current_path(ec).string());
  std::string row;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!filter.empty() && !string_utilities::strfind(filter, entries[i].name, 1)) continue;
    std::string item = "[" + formatter::iw(static_cast<std::int64_t>(i + 1), 0) + "] " + entries[i].name + " ";
    if (!row.empty() && row.size() + item.size() > 75) {
      outstream::screen_line(row);
      row.clear();
    }
    row += item;
  }
  if (!row.empty()) outstream::screen_line(row);
}

}  // namespace

void fpicker(std::string& name, int plevel) {
  (void)plevel;  // the listing is made here, not by a system command
  name = name_result("");
  // Without someone at a terminal there is nobody to choose: the replies
  // would be taken from the lines that follow in a script.
  if (!units::is_terminal(units::keyboard)) {
    outstream::line("ERROR: No file name given.");
    return;
  }
  std::string filter;
  std::vector<Entry> entries;
  std::string reply(4096, ' ');
  for (;;) {
    if (!list_directory(entries)) {
      std::error_code ec;
      outstream::screen_line("ERROR: Cannot list directory " + text::quoted(fs::current_path(ec).string()) + ".");
    }
    show_listing(entries, filter);
    for (bool relist = false; !relist;) {
      outstream::screen("choice> ");
      units::flush(units::screen);
      std::fill(reply.begin(), reply.end(), ' ');
      std::size_t len = 0;
      int rc = units::read_record(units::keyboard, reply.data(), reply.size(), true, &len);
      if (rc != 0) return;  // end of input: cancelled
      std::string_view r = text::trim(std::string_view(reply).substr(0, len));
      if (r.empty() || r == "q" || r.substr(0, 3) == "qui") return;
      if (reads_as_integer(r)) {
        int n = ival(r);
        if (n == 0) return;
        if (n < 0) {
          filter.clear();
          relist = true;
          continue;
        }
        if (static_cast<std::size_t>(n) > entries.size()) {
          outstream::screen_line("ERROR: There is no entry " + formatter::iw(n, 0) + ".");
          continue;
        }
        const Entry& e = entries[static_cast<std::size_t>(n) - 1];
        if (!e.dir) {
          name = name_result(e.name);
          return;
        }
        std::error_code ec;
        fs::current_path(e.name, ec);
        if (ec) outstream::screen_line("ERROR: Cannot enter directory " + text::quoted(e.name) + ".");
        filter.clear();
        relist = true;
        continue;
      }
      if (r.find('*') != std::string_view::npos) {
        filter.assign(r.substr(0, 80));
        relist = true;
        continue;
      }
      name = name_result(r);
      return;
    }
  }
}

namespace filesys {
void fchooser(std::string& name, int plevel) {
  name = name_result("");
  fpicker(name, plevel);
}

void reclen(fileio::Ioport& port, std::string& line, int& maxlen, int nlines, bool hashflag) {
  int ios = 0;
  reclen(port, line, maxlen, nlines, hashflag, ios);
}

void reclen(fileio::Ioport& port, std::string& line, int& maxlen, int nlines, bool hashflag,
            int& ios) {
  ios = 0;
  maxlen = 0;
  if (line.empty()) line.assign(empty_buffer_length, ' ');
  fileio::rewind_port(port, ios);
  std::int64_t longest = 0, current = 0;
  int counted = 0;
  bool start = true, hashed = false;
  if (ios == 0 && port.type == fileio::plain_port && nlines < 0 && !hashflag) {
    // Every line of a plain file, measured as the pieces below would be,
    // straight from the unit's buffer.
    ios = units::longest_record(port.unit, line.size(), longest);
    maxlen = static_cast<int>(std::min<std::int64_t>(longest, 2147483647));
    const int ended = ios;
    fileio::rewind_port(port, ios);
    if (ended != 0) ios = ended;
    return;
  }
  while (nlines < 0 || counted < nlines) {
    // A plain file's pieces are measured as read: the blanks that would
    // pad a short line to the buffer's length are neither written nor
    // scanned.
    std::size_t got = line.size();
    if (port.type == fileio::plain_port) {
      ios = units::read_record(port.unit, line.data(), line.size(), false, &got);
      got = std::min(got, line.size());
    } else {
      fileio::readline(port, line, "no", ios);
    }
    if (ios != 0 && ios != -2) break;
    if (start) hashed = hashflag && got > 0 && line[0] == '#';
    if (ios == 0) {  // a full piece; the line goes on
      current += static_cast<std::int64_t>(line.size());
      start = false;
      continue;
    }
    current += static_cast<std::int64_t>(text::len_trim(std::string_view(line.data(), got)));
    longest = std::max(longest, current);
    current = 0;
    start = true;
    if (!hashed) ++counted;
  }
  maxlen = static_cast<int>(std::min<std::int64_t>(longest, 2147483647));
  const int ended = ios == -1 || ios == -2 ? 0 : ios;
  fileio::rewind_port(port, ios);
  if (ended != 0) ios = ended;
}

void filecols(fileio::Ioport& port, std::string& line, int maxlines, int& maxfields, int plevel) {
  int ios = 0;
  maxfields = 0;
  if (line.empty()) line.assign(empty_buffer_length, ' ');
  fileio::rewind_port(port, ios);
  int n = 0;
  while (n < maxlines) {
    fileio::readline(port, line, ios);
    if (ios != 0) break;
    if (iscomment(line)) continue;
    ++n;
    int c = scanner::countargs(line);
    if (c > maxfields) {
      maxfields = c;
      if (plevel > 1)
        outstream::screen_line("Line: " + formatter::iw(n, 0) + " Fields: " + formatter::iw(c, 0));
    }
  }
  fileio::rewind_port(port, ios);
}

bool iscomment(std::string_view line) {
  std::size_t i = line.find_first_not_of(' ');
  return i != std::string_view::npos && (line[i] == '!' || line[i] == '#');
}
}  // namespace filesys
