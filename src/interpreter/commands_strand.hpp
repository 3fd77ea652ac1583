// The strand and swap forms of `tes`, carried out for the `tes` handler.
#pragma once

namespace commands_strand {

// `tes fli fas <fil>`, `tes fli map <fil>`, `tes fli <tra> [lod] [<thr>]`
// (works without data except the trait form).
void test_flips();
// `tes str [<mar> ..]`: markers typed on both strands (needs data).
void test_strand();

}  // namespace commands_strand
