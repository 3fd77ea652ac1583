// The Scheme heap as the last section of the binary dataset image: a raw,
// little-endian dump of the counts, twenty registers and every cell.  The
// reader checks the whole section before it replaces the running heap, so a
// damaged file can never leave the interpreter without a usable heap.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundations/outstream.hpp"
#include "foundations/units.hpp"
#include "scripting/scheme/scheme_internal.hpp"

namespace scheme_lang {

namespace {

constexpr char kMagic[] = "Kindrova Scheme 00015";
constexpr std::size_t kMagicLen = 21;

void put32(std::string& b, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

void put64(std::string& b, std::int64_t v) {
  auto u = static_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// The registers in the order of the image.
int* const kRegisters[20] = {&nil,    &t,      &f,         &un,      &global_env, &lambda, &quote,
                             &qquote, &unquote, &unquotesp, &feedto, &scm_args,   &code,   &dump,
                             &envir,  &oblist, &oper,      &tok,     &value,      &print_flag};

// Sequential reader over the bytes of the section, in either layout: the
// byte stream, or records framed by their length before and after.
struct Source {
  std::vector<unsigned char> bytes;
  std::size_t pos = 0;
  bool framed = false;
  bool bad = false;

  std::size_t left() const { return bytes.size() - pos; }
  bool take(void* dst, std::size_t n) {
    if (bad || left() < n) {
      bad = true;
      return false;
    }
    if (n) std::memcpy(dst, bytes.data() + pos, n);
    pos += n;
    return true;
  }
  std::int32_t i32() {
    unsigned char b[4] = {0, 0, 0, 0};
    if (!take(b, 4)) return 0;
    std::uint32_t u = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return static_cast<std::int32_t>(u);
  }
  std::int64_t i64() {
    unsigned char b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (!take(b, 8)) return 0;
    std::uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = (u << 8) | b[i];
    return static_cast<std::int64_t>(u);
  }
  // Opening and closing frame of a record of n bytes (framed layout only).
  void open(std::size_t n) {
    if (framed && static_cast<std::size_t>(static_cast<std::uint32_t>(i32())) != n) bad = true;
  }
  void close(std::size_t n) { open(n); }
};

// Reads the rest of the unit; false on a read error.
bool slurp(int unit, std::vector<unsigned char>& out) {
  unsigned char buf[65536];
  for (;;) {
    FILE* fp = units::handle(unit);
    if (!fp) return false;
    std::size_t got = std::fread(buf, 1, sizeof buf, fp);
    out.insert(out.end(), buf, buf + got);
    if (got < sizeof buf) return !std::ferror(fp);
  }
}

bool known_flag(std::int32_t fl) {
  constexpr std::int32_t known = F_STRING | F_NUMBER | F_SYMBOL | F_SYNTAX | F_PROC | F_PAIR |
                                 F_CLOSURE | F_CONTINUATION | F_MACRO | F_PROMISE | F_PORT |
                                 F_ATOM | F_MARK;
  return (fl & ~known) == 0;
}

void refuse(const std::string& why, int& status) {
  outstream::line("ERROR: Scheme section of the image " + why + "; the Scheme heap is kept.");
  status = 1;
}

}  // namespace

void save_scheme_image(int unit, int& status) {
  status = 0;
  FILE* fp = units::handle(unit);
  if (!fp) {
    status = EBADF;
    return;
  }
  units::write(unit, std::string_view(kMagic, kMagicLen));
  if (std::ferror(fp)) {
    status = errno ? errno : EIO;
    return;
  }
  std::string b;
  put32(b, memsiz);
  put32(b, nextfree);
  put32(b, fcells);
  units::write(unit, b);
  if (std::ferror(fp)) {
    status = errno ? errno : EIO;
    return;
  }
  b.clear();
  for (int* r : kRegisters) put32(b, *r);
  units::write(unit, b);
  b.clear();
  for (int i = 1; i <= memsiz; ++i) {
    const Mcell& m = mem[static_cast<std::size_t>(i)];
    std::int32_t len = m.len > 0 ? static_cast<std::int32_t>(m.chars.size() < static_cast<std::size_t>(m.len)
                                                                  ? m.chars.size()
                                                                  : static_cast<std::size_t>(m.len))
                                 : 0;
    put32(b, m.flag);
    put64(b, m.number);
    put32(b, len);
    if (len > 0) b.append(m.chars.data(), static_cast<std::size_t>(len));
    put32(b, m.kind);
    put32(b, m.car);
    put32(b, m.cdr);
    if (b.size() >= (1u << 20)) {
      units::write(unit, b);
      b.clear();
    }
  }
  units::write(unit, b);
  if (std::ferror(fp)) status = errno ? errno : EIO;
}

void read_scheme_image(int unit, int& status, bool framed) {
  status = 0;
  if (!units::handle(unit)) {
    status = EBADF;
    return;
  }
  Source src;
  src.framed = framed;
  if (!slurp(unit, src.bytes)) {
    status = EIO;
    refuse("could not be read", status);
    status = EIO;
    return;
  }

  // 1. The magic: anything else means there is no section to restore.
  char magic[kMagicLen];
  src.open(kMagicLen);
  if (!src.take(magic, kMagicLen) || std::memcmp(magic, kMagic, kMagicLen) != 0) return;
  src.close(kMagicLen);
  if (src.bad) return;

  // 2. Counts and registers.
  src.open(12);
  std::int32_t n = src.i32();
  std::int32_t nfree = src.i32();
  std::int32_t nfcells = src.i32();
  src.close(12);
  if (src.bad) return refuse("is cut short in its counts", status);
  // Every cell record takes at least 28 bytes (more when framed).
  std::size_t min_cell = framed ? 44 : 28;
  if (n < 5 || static_cast<std::size_t>(n) > (src.left() / min_cell))
    return refuse("has an impossible cell count " + std::to_string(n), status);
  if (nfree < 1 || nfree > n || nfcells < 0 || nfcells > n)
    return refuse("has a bad free list", status);
  std::int32_t regs[20];
  src.open(80);
  for (auto& r : regs) r = src.i32();
  src.close(80);
  if (src.bad) return refuse("is cut short in its registers", status);

  // 3. The cells, into a heap aside.
  std::vector<Mcell> heap;
  try {
    heap.resize(static_cast<std::size_t>(n) + 1);
  } catch (...) {
    return refuse("is too large", status);
  }
  for (std::int32_t i = 1; i <= n; ++i) {
    Mcell& m = heap[static_cast<std::size_t>(i)];
    src.open(16);
    m.flag = src.i32();
    m.number = src.i64();
    m.len = src.i32();
    src.close(16);
    if (src.bad) return refuse("is cut short at cell " + std::to_string(i), status);
    if (m.len < 0 || static_cast<std::size_t>(m.len) + (framed ? 20 : 12) > src.left())
      return refuse("has a bad text length at cell " + std::to_string(i), status);
    if (m.len > 0) {
      src.open(static_cast<std::size_t>(m.len));
      m.chars.resize(static_cast<std::size_t>(m.len));
      src.take(m.chars.data(), static_cast<std::size_t>(m.len));
      src.close(static_cast<std::size_t>(m.len));
    }
    src.open(12);
    m.kind = src.i32();
    m.car = src.i32();
    m.cdr = src.i32();
    src.close(12);
    if (src.bad) return refuse("is cut short at cell " + std::to_string(i), status);
    if (!known_flag(m.flag)) return refuse("has an unknown cell type at cell " + std::to_string(i), status);
    if (m.car < 1 || m.car > n || m.cdr < 1 || m.cdr > n)
      return refuse("has a link out of range at cell " + std::to_string(i), status);
    if ((m.flag & F_NUMBER) && m.kind != 1 && m.kind != 2)
      return refuse("has a bad number at cell " + std::to_string(i), status);
    if ((m.flag & F_SYNTAX) && (m.kind < 0 || m.kind > 999))
      return refuse("has a bad special form at cell " + std::to_string(i), status);
    if ((m.flag & F_PROC) && (m.number < 0 || m.number > 999))
      return refuse("has a bad procedure at cell " + std::to_string(i), status);
  }
  if (src.left() != 0) return refuse("has bytes after its last cell", status);

  // 4. Registers: the fixed cells where they belong, every cell register in
  // range, the state numbers plausible.
  if (regs[0] != 1 || regs[1] != 2 || regs[2] != 3 || regs[3] != 4)
    return refuse("has misplaced fixed cells", status);
  for (int k = 4; k < 20; ++k) {
    if (k == 16 || k == 17 || k == 19) continue;
    if (regs[k] < 1 || regs[k] > n) return refuse("has a register out of range", status);
  }
  if (regs[16] < 0 || regs[16] > 999 || regs[17] < 0 || regs[17] > 10 || regs[19] < 0 || regs[19] > 1)
    return refuse("has a bad machine state", status);

  // 5. The lists the interpreter walks itself must end: the symbol table, the
  // global frame and the free list (whose cells must all be free).
  auto ends = [&](int start, bool free_cells) {
    int x = start;
    for (std::int32_t steps = 0; steps <= n; ++steps) {
      if (x == 1) return true;
      const Mcell& m = heap[static_cast<std::size_t>(x)];
      if (free_cells ? m.flag != 0 : !(m.flag & F_PAIR)) return false;
      x = m.cdr;
    }
    return false;
  };
  if (!ends(regs[15], false)) return refuse("has a broken symbol table", status);
  if (!(heap[static_cast<std::size_t>(regs[4])].flag & F_PAIR) ||
      !ends(heap[static_cast<std::size_t>(regs[4])].car, false))
    return refuse("has a broken global environment", status);
  if (!ends(nfree, true)) return refuse("has a broken free list", status);

  // 6. Replace the running heap.
  cleanup_mem();
  mem.swap(heap);
  memsiz = n;
  nextfree = nfree;
  fcells = nfcells;
  for (int k = 0; k < 20; ++k) *kRegisters[k] = regs[k];
  detail::forget_globals();
}

void read_scheme_image(int unit, int& status) { read_scheme_image(unit, status, false); }

}  // namespace scheme_lang
