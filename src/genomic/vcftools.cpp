#include "genomic/vcftools.hpp"

#include <algorithm>
#include <vector>

#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"

namespace vcftools {

namespace {

constexpr std::size_t id_length = 80;

std::string first80(std::string_view line) {
  return std::string(text::rtrim(line.substr(0, std::min(line.size(), id_length))));
}

// The ID of an "##INFO=" line: between the first "<ID=" and the first comma.
std::string info_id(std::string_view line) {
  const std::size_t open = line.find("<ID=");
  const std::size_t comma = line.find(',');
  if (open == std::string_view::npos || comma == std::string_view::npos || comma < open + 4)
    return std::string(id_length, ' ');
  return text::pad(line.substr(open + 4, comma - open - 4), id_length);
}

}  // namespace

int metavcf_vars(fileio::Ioport& port, std::string& line, std::string_view names,
                 std::int32_t plevel) {
  std::vector<std::string> wanted(1);
  if (text::len_trim(names) > 0) {
    const int n = scanner::countargs(names, ',');
    wanted.assign(static_cast<std::size_t>(n) + 1, std::string(id_length, ' '));
    int got = 0;
    scanner::args(names, got, wanted, ',');
  }
  const int nwanted = static_cast<int>(wanted.size()) - 1;
  int ninfo = 0, found = 0;
  std::string last_id(id_length, ' ');
  for (;;) {
    int ios = 0;
    fileio::readline(port, line, ios);
    if (ios != 0) {
      fileio::close_port(port, ios);
      return -1;
    }
    const std::string_view l(line);
    if (l.starts_with("#CHROM") || !l.starts_with("#")) {
      if (nwanted == 0) {
        outstream::line("No. INFO vars  = " + std::to_string(ninfo) + " (..." +
                        std::string(text::rtrim(last_id)) + ")");
        return 0;
      }
      return std::max(0, nwanted - found);
    }
    if (l.starts_with("##INFO=")) {
      ++ninfo;
      last_id = info_id(l);
      bool match = false;
      for (int i = 1; i <= nwanted; ++i)
        if (text::pad(wanted[static_cast<std::size_t>(i)], id_length) == last_id) match = true;
      if (match) {
        ++found;
        if (plevel > 0) outstream::line(first80(l));
      } else if (plevel > 1) {
        outstream::line(first80(l));
      }
    } else if (plevel > 1) {
      outstream::line(first80(l));
    } else if (l.starts_with("##ReferenceSeq=")) {
      outstream::line("Reference Seq = " + std::string(text::trim(l.substr(15))));
    } else if (l.starts_with("##SampleSize=")) {
      outstream::line("Sample Size   = " + std::string(text::trim(l.substr(13))));
    }
  }
}

}  // namespace vcftools
