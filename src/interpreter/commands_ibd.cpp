// `ibd <mar> [<mar2> .. <marN>] [pai]`: pairwise identity by descent at one
// marker, or several combined, from the genotype sampler, as one matrix per
// pedigree or (pai) one line per pair beside the pedigree relationship.
// Words that name no marker are passed over.  Nothing is stored.

#include <cstdint>
#include <string>

#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "pedigree/kinship.hpp"
#include "quantgen/ibd_class.hpp"
#include "sampling/marker_ibd.hpp"

namespace commands_ibd {

namespace {

using basics::ix;
using basics::missing;

// Handed to wribd as a callback, so that the matrix `a` for pedigree `ped` is filled by
// kinship::kinship when wribd asks for it.
void relationship(std::int32_t ped, const ped_class::Ped_data& work, std::span<double> a) {
  kinship::kinship(ped, work, a);
}

int do_ibd() {
  using namespace interpreter;
  using namespace locus_data;
  // Words count from the command itself, so arguments start at 2. For `ibd M1 M2 pai`, narg is 4,
  // `last` drops to 3 and the look-up below sees only words 2 and 3. `pai` counts only as the
  // final word.
  std::int32_t last = narg;
  std::int32_t mode = 1;
  if (last >= 2 && key(last) == "pai") {
    mode = 2;
    --last;
  }
  std::int32_t nord = 0;
  // Entries are used from 1, so `last + 1` slots hold even a line where every argument is a
  // marker. The vector is never shrunk here: nord, not its size, says how many entries belong to
  // this run.
  if (locord.size() < ix(last + 1)) locord.resize(ix(last + 1));
  for (int i = 2; i <= last; ++i) {
    const std::int32_t m = lookup_trait(i, locus_types::marker, locus_types::marker, -1);
    if (m != missing) locord[ix(++nord)] = m;
  }
  if (nord < 1 || iter < 1) {
    outstream::line("ERROR: Need to specify marker(s).");
    return dispatch::ended;
  }
  auto& work = pedigree_data::work;
  // Pending SNP genotypes must be settled before wribd reads `work`.
  if (work.pending.count > 0 && pending_snps::settle(work) != status::ok) {
    outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
    return dispatch::ended;
  }
  // The matrices are shared through ibd_class, so a set already held is refused rather than
  // replaced.
  if (ibd_class::allocated()) {
    outstream::line("ERROR: The IBD work matrices are in use.");
    return dispatch::ended;
  }
  // `num` holds running totals: with 0, 4, 10 the pedigrees have 4 and 6 members, and `largest` is
  // 6 if the second is active. Pedigrees with actset below 1 do not count.
  std::int32_t largest = 0;
  for (std::int32_t p = 1; p <= work.nped; ++p)
    if (work.actset[ix(p)] >= 1) largest = std::max(largest, work.num[ix(p)] - work.num[ix(p - 1)]);
  const std::string first(text::rtrim(loc[ix(locord[1])]));
  std::string title = "Estimated IBD sharing at " + text::quoted(first);
  if (nord > 1) title += " to " + text::quoted(loc[ix(locord[ix(nord)])]);
  outstream::line();
  outstream::line(std::string(48, '-'));
  outstream::line(title);
  outstream::line(std::string(48, '-'));
  // From here to release() there must be no early return, or the next `ibd` would find the
  // matrices still allocated and refuse to run.
  ibd_class::allocate(largest, nord);
  marker_ibd::ibd_matrices m{ibd_class::a, ibd_class::c, ibd_class::csd, ibd_class::mibd, ibd_class::mibdsd,
                             ibd_class::stride};
  marker_ibd::wribd(nord, locord, loctyp, locpos, work, burnin, iter, mode, m, relationship, plevel);
  ibd_class::release();
  return dispatch::ended;
}

}  // namespace

void register_commands() { dispatch::add("ibd", do_ibd, true); }

}  // namespace commands_ibd
