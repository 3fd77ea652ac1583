// The fuzz targets: one per reader of outside input, and one of the
// analyses run by generated command lines.  Each takes one input
// and returns 0; the libFuzzer entry point (entry.cpp) and the replay test
// (tests/fuzz/) both call them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kv_fuzz {

using Target = int (*)(const std::uint8_t* data, std::size_t size);

int ped(const std::uint8_t* data, std::size_t size);
int image(const std::uint8_t* data, std::size_t size);
int plink(const std::uint8_t* data, std::size_t size);
int geno(const std::uint8_t* data, std::size_t size);
int loci(const std::uint8_t* data, std::size_t size);
int port(const std::uint8_t* data, std::size_t size);
int vcf(const std::uint8_t* data, std::size_t size);
int tabix(const std::uint8_t* data, std::size_t size);
int vcfhash(const std::uint8_t* data, std::size_t size);
int fai(const std::uint8_t* data, std::size_t size);
int scheme(const std::uint8_t* data, std::size_t size);
int expr(const std::uint8_t* data, std::size_t size);
int command(const std::uint8_t* data, std::size_t size);
int analysis(const std::uint8_t* data, std::size_t size);

struct Named_target {
  std::string_view name;
  Target run;
};

// Every target, by the name of its folder under fuzz/corpus/.
inline constexpr Named_target all_targets[] = {
    {"ped", ped},     {"image", image},     {"plink", plink},   {"geno", geno},
    {"loci", loci},   {"port", port},       {"vcf", vcf},       {"tabix", tabix},
    {"vcfhash", vcfhash}, {"fai", fai},     {"scheme", scheme}, {"expr", expr},
    {"command", command}, {"analysis", analysis},
};

}  // namespace kv_fuzz
