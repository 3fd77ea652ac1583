// The names and descriptions of the automatic variables are constant tables
// in the header; this unit checks their fixed lengths.
#include "dataset/automatic_data.hpp"

#include "dataset/locus_data.hpp"

namespace automatic_data {

namespace {
constexpr bool env_fits() {
  for (std::size_t i = 1; i < env.size(); ++i)
    if (env[i].size() != env_length) return false;
  for (std::size_t i = 1; i < envnotes.size(); ++i)
    if (envnotes[i].size() > locus_data::notes_length) return false;
  return true;
}
}  // namespace

static_assert(env_fits(), "automatic variable names are 6 characters, notes at most 40");

}  // namespace automatic_data
