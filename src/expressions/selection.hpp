// Pedigree selection.  Every pedigree carries an activity level: positive
// when active, its magnitude counting the selections it has passed; a
// pedigree dropped by a selection keeps the magnitude with a minus sign,
// which records the depth at which it was dropped.  Selections look only at
// active pedigrees; after each one `maxact` holds the size of the largest
// active pedigree (their number is ped_class::active_pedigrees).
//
// Example of the depth rule: levels (2, 2, -1) after a first selection and
// (3, -2, -1) after a second; `unsel` with n = 1 makes the first two active
// again (the second selection undone), n = 2 all three, n = 5 as n = 1.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ped_class.hpp"
#include "expressions/conditions.hpp"
#include "foundations/fileio.hpp"
#include "foundations/idhash_class.hpp"

namespace selection {

// By patterns words(first..last): mode 1 the name matches one, 2 it matches
// none, 3 some member's ID matches one, 4 none does.
void selped(int mode, int first, int last, const std::vector<std::string>& words,
            ped_class::Ped_data& work, int plevel);

// The same modes with the patterns (1, 2) or IDs (3, 4) read from an open
// file, one per line.
void selped_fil(int mode, fileio::Ioport& port, idhash_class::Hash_table& hashtab,
                ped_class::Ped_data& work, int plevel);

// Matches the IDs of a file against the dataset through the ID hash and
// leaves `untyped` false exactly for the individuals matched.  pedcol and
// idcol are column numbers (0 when not given: one field per line means IDs
// alone, more mean pedigree and ID).  line is the caller's buffer; its
// length bounds the lines read.
void findids(fileio::Ioport& port, std::string& line, int pedcol, int idcol,
             idhash_class::Hash_table& hashtab, ped_class::Ped_data& work, int plevel);

// Undoes selections: n = 0 makes every pedigree active at level 1; else the
// pedigrees whose level has a magnitude of at least |n - 1 + m| (m the
// lowest level, 0 when none is negative) are active.
void unsel(ped_class::Ped_data& work, std::int32_t n, int plevel);

}  // namespace selection

// By a condition on the members: mode 3 at least n members (n = 1 for plain
// `sel <expr>`), 4 at least n, 5 exactly n satisfy it.  individuals: the
// members of the pedigrees selected.
void doselect(int mode, std::int32_t n, const conditions::Condition& cond,
              const std::vector<std::string>& words, ped_class::Ped_data& work, evaluator::Word_kinds& wtyp,
              evaluator::Word_tags& wtag, evaluator::Word_values& expr, std::int32_t& individuals, int plevel);
