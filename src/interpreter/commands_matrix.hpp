// The matrix calculators' input.
#pragma once

namespace commands_matrix {

// The unit of the input level the current command came from (while an
// expansion is pending, the level it was expanded from): where a
// calculator reads the values typed in after its command.
int input_unit();

}  // namespace commands_matrix
