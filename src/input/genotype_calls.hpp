// Genotype calls from imputed data: a dose of the second allele (the PLINK
// and MaCH dosage merges) or three genotype probabilities (the probability
// reader) becomes a genotype code 1 (A/A), 2 (A/B), 3 (B/B) or 0 uncalled.
// A value outside its range is read as missing, so it is never called.
#pragma once
#include <cstdint>

namespace genotype_calls {

// The call of one dose with threshold t: 1 for A1/A1, 2 for A1/A2, 3 for
// A2/A2, 0 uncalled (also for the missing value).
//   dose_call(1.95, 0.1) == 1, dose_call(0.5, 0.1) == 0, dose_call(0.05, 0.1) == 3
int dose_call(double dose, double t);

// The call report of the dosage merges: the threshold, the three calling
// intervals and the call rate called / (called + uncalled).
void report_calls(double threshold, std::int64_t called, std::int64_t uncalled);

// The call of three probabilities: 1 A/A, 2 A/B, 3 B/B, 0 no strict
// maximum (ties or missing values).
int prob_call(double paa, double pab, double pbb);

// Whether a dose read (not missing) lies outside 0..2, or one of three
// probabilities outside 0..1: such values are no call but read as missing,
// and the readers count them.
//   dose_outside(-5) and dose_outside(7) hold; dose_outside(2.0) does not
bool dose_outside(double dose);
bool probs_outside(double paa, double pab, double pbb);

}  // namespace genotype_calls
