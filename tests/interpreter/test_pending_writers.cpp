// The genotype file writers on a fileset just read (`wri pli`, `wri vcf`,
// `wri dos`, `wri fim`): from the .bed records, their lines made on threads
// a piece at a time and written in turn, they write the files, and print
// the lines, that they write from the written columns (`sho` first).  The
// filesets are large enough for many pieces (and, for the dosage rows, two
// blocks of members gathered from the records); the samples are the
// people in turn, or not (names that do not sort as they come), or a
// fileset joined to people of whom some have no sample.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/kvtest.hpp"
#include "interpreter/program_runner.hpp"

namespace {

// n people in families of four (parents first), every seventh affected
// status unknown; in_turn: names that sort as they come.
std::string people(int n, bool in_turn) {
  std::string fam;
  for (int i = 0; i < n; ++i) {
    const int family = i / 4 + 1, member = i % 4 + 1;
    char names[64];
    std::snprintf(names, sizeof names, in_turn ? "F%04d P%05d" : "F%d P%d", family, i + 1);
    std::string parents = " 0 0";
    if (member > 2) {
      char p[64];
      std::snprintf(p, sizeof p, in_turn ? " P%05d P%05d" : " P%d P%d", i - member + 2, i - member + 3);
      parents = p;
    }
    const int status = i % 7 == 3 ? -9 : 1 + i % 2;
    fam += names + parents + " " + std::to_string(1 + member % 2) + " " + std::to_string(status) + "\n";
  }
  return fam;
}

// The SNPs over three chromosomes, their allele pairs in turn; the 5th
// without a call, the 7th of one allele, the 9th with its second allele
// unknown (0).
std::string bim(int nsnps) {
  static const char* const pairs[] = {"G\tA", "C\tT", "A\tC", "T\tG"};
  std::string b;
  for (int s = 1; s <= nsnps; ++s)
    b += std::to_string(1 + 3 * (s - 1) / nsnps) + "\tr" + std::to_string(s) + "\t0\t" + std::to_string(1000 * s) +
         "\t" + (s == 9 ? "G\t0" : pairs[s % 4]) + "\n";
  return b;
}

// Every SNP's codes drawn from a fixed sequence, about one in eight
// missing.
std::string bed(int n, int nsnps) {
  std::string b{'\x6c', '\x1b', '\x01'};
  std::uint32_t x = 2024;
  for (int s = 1; s <= nsnps; ++s) {
    std::string bytes((static_cast<std::size_t>(n) + 3) / 4, '\0');
    for (int j = 0; j < n; ++j) {
      x = x * 1103515245u + 12345u;
      unsigned code = (x >> 16) % 8;
      code = s == 5 || code == 7 ? 1u : code % 4 == 1 ? 0u : code % 4;
      if (s == 7 && code == 2) code = 0;
      bytes[static_cast<std::size_t>(j) / 4] = static_cast<char>(
          static_cast<unsigned char>(bytes[static_cast<std::size_t>(j) / 4]) | code << (2 * (j % 4)));
    }
    b += bytes;
  }
  return b;
}

struct Written {
  std::string out;                 // what the job printed after `! compare`, times masked
  std::vector<std::string> files;  // the files it wrote
};

// The job on the fileset study.* (n people, nsnps SNPs) in a fresh folder:
// read first (into `base`, a fileset of the people alone, when joined),
// then, with settle_first, the columns written by `sho`.
Written run(const std::string& folder, int n, bool in_turn, int nsnps, bool joined, bool settle_first,
            const std::string& commands, const std::vector<std::string>& files) {
  namespace fs = std::filesystem;
  const fs::path home = fs::current_path();
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::current_path(folder);
  std::string fam = people(n, in_turn);
  std::string read = "rea pli study\n";
  if (joined) {
    // The people as a fileset without SNPs, in another order, two more of
    // them than the joined fileset names.
    const std::vector<std::string> lines = kvtest::lines_of(fam);
    std::string reversed;
    for (auto l = lines.rbegin(); l != lines.rend(); ++l) reversed += *l + "\n";
    kvtest::write_file("base.fam", reversed + "F9991 Q1 0 0 1 2\nF9991 Q2 0 0 2 1\n");
    kvtest::write_file("base.bim", "");
    kvtest::write_file("base.bed", std::string{'\x6c', '\x1b', '\x01'});
    read = "rea pli base\nmer bed study joi\n";
  }
  kvtest::write_file("study.fam", fam);
  kvtest::write_file("study.bim", bim(nsnps));
  kvtest::write_file("study.bed", bed(n, nsnps));
  const kvtest::Run r =
      kvtest::run_program({}, read + (settle_first ? "sho\n" : "") + "! compare\n" + commands + "qui\n", ".");
  Written w;
  const std::size_t at = r.out.find("! compare");
  w.out = at == std::string::npos ? r.out : r.out.substr(at);
  w.out = std::regex_replace(w.out, std::regex("\\( *[0-9.]+ s\\)"), "(s)");
  w.out = std::regex_replace(w.out, std::regex("This job has taken [^\n]*"), "taken");
  for (const std::string& f : files) w.files.push_back(kvtest::read_file(f));
  fs::current_path(home);
  return w;
}

struct Job {
  int n, nsnps;
  bool in_turn, joined;
  std::string commands;
  std::vector<std::string> files;
  std::string shown;  // a text the job prints
};

void same_from_records(const Job& job) {
  const Written held = run("held", job.n, job.in_turn, job.nsnps, job.joined, false, job.commands, job.files);
  const Written settled = run("settled", job.n, job.in_turn, job.nsnps, job.joined, true, job.commands, job.files);
  const std::string what = job.commands + " n " + std::to_string(job.n) + " snps " + std::to_string(job.nsnps) +
                           (job.in_turn ? " in turn" : "") + (job.joined ? " joined" : "");
  EXPECT_NE(held.out.find(job.shown), std::string::npos) << what << held.out;
  EXPECT_EQ(held.out.find("ERROR"), std::string::npos) << what << held.out;
  EXPECT_EQ(held.out, settled.out) << what;
  ASSERT_EQ(held.files.size(), settled.files.size());
  for (std::size_t f = 0; f < held.files.size(); ++f) {
    EXPECT_GT(held.files[f].size(), 10u) << what << " " << job.files[f];
    // Byte for byte (the VCF files of one day carry the same date).
    EXPECT_TRUE(held.files[f] == settled.files[f]) << what << " " << job.files[f];
  }
}

}  // namespace

TEST(PendingWriters, VcfFilesFromTheRecordsAreThoseOfTheWrittenColumns) {
  // 1,300 SNPs of 602 or 600 people: six pieces of lines; every individual
  // written four samples a record byte, or with a filter (and samples not
  // in turn) member by member.
  const std::string commands = "wri vcf all.vcf\nwri vcf ids.vcf ped_id\nwri vcf some.vcf trait\n";
  const std::vector<std::string> files = {"all.vcf", "ids.vcf", "some.vcf"};
  same_from_records({602, 1300, true, false, commands, files, "Wrote 602 individuals"});
  same_from_records({600, 1300, false, false, commands, files, "Filtering on trait \"trait\"."});
  same_from_records({150, 300, true, true, commands, files, "Wrote 152 individuals"});
}

TEST(PendingWriters, BinaryFilesetsFromTheRecordsAreThoseOfTheWrittenColumns) {
  // 8,000 SNPs of 600 people: three pieces of .bed blocks.
  const std::string commands = "wri pli out\nwri pli some trait trait\n";
  const std::vector<std::string> files = {"out.bed", "out.bim", "out.fam", "some.bed", "some.bim", "some.fam"};
  same_from_records({600, 8000, true, false, commands, files, "Wrote 600 individuals"});
  same_from_records({600, 8000, false, false, commands, files, "Filtering on trait \"trait\"."});
  same_from_records({150, 300, true, true, commands, files, "Wrote 152 individuals"});
}

TEST(PendingWriters, DosageRowsFromTheRecordsAreThoseOfTheWrittenColumns) {
  // 27,000 SNPs of 700 people: their codes gathered in two blocks of
  // members (576 and 124), four records' bytes at a time where the members
  // are samples in turn.
  same_from_records({700, 27000, true, false, "wri dos all.dos\n", {"all.dos"}, "Writing 27000 loci"});
  // Members not the samples in turn, filtered, or without a sample.
  const std::string few = "wri dos all.dos\nwri dos some.dos trait\nwri dos bare.dos noh\nwri fim all.fim\n";
  const std::vector<std::string> files = {"all.dos", "some.dos", "bare.dos", "all.fim"};
  same_from_records({150, 300, false, false, few, files, "Data for 129 individuals"});
  same_from_records({150, 300, true, true, few, files, "Writing 300 loci"});
}

TEST(PendingWriters, ACtrlCStopsTheWriteAndKeepsTheFileBefore) {
  // Each writer writes its files again over those of the command before;
  // ctrl-C comes once the first are in place.  The write stops with its
  // ERROR line, the files before are left as they were and the next
  // command runs.  Should the signal come between two commands (no write
  // to stop), the job is run again.
  struct Writer {
    std::string command;
    std::vector<std::string> files;  // the last one is put in place last
    std::string told;
  };
  const Writer writers[] = {
      {"wri vcf a.vcf", {"a.vcf"}, "ERROR: Writing of VCF file \"a.vcf\" interrupted; nothing written."},
      {"wri dos a.dos", {"a.dos"}, "ERROR: Writing of file \"a.dos\" interrupted; nothing written."},
      {"wri pli a", {"a.bed", "a.bim", "a.fam"}, "ERROR: Writing of PLINK files interrupted; nothing written."},
  };
  namespace fs = std::filesystem;
  const fs::path home = fs::current_path();
  fs::remove_all("irupt");
  fs::create_directories("irupt");
  fs::current_path("irupt");
  kvtest::write_file("study.fam", people(1000, true));
  kvtest::write_file("study.bim", bim(10000));
  kvtest::write_file("study.bed", bed(1000, 10000));
  for (const Writer& w : writers) {
    bool stopped = false;
    for (int attempt = 0; attempt < 4 && !stopped; ++attempt) {
      for (const std::string& f : w.files) fs::remove(f);
      std::string job = "rea pli study\n";
      for (int k = 0; k < 4; ++k) job += w.command + "\n";
      job += "ech after\nqui\n";
      std::vector<std::string> before;
      const kvtest::Run r = kvtest::run_program({}, job, ".", "/nonexistent", [&](pid_t pid) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Not empty: an opened file's name is taken for a moment, empty.
        std::error_code ec;
        while ((!fs::exists(w.files.back()) || fs::file_size(w.files.back(), ec) == 0) &&
               std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ::kill(pid, SIGINT);
        // The files of the first write: a write that goes on would only
        // put the same ones in their place.
        for (const std::string& f : w.files) before.push_back(kvtest::read_file(f));
      });
      EXPECT_NE(r.out.find("after\n"), std::string::npos) << w.command << r.out.substr(0, 3000);
      if (r.out.find(w.told) == std::string::npos) continue;
      stopped = true;
      EXPECT_EQ(r.out.find("ERROR: Could not"), std::string::npos) << r.out;
      for (std::size_t f = 0; f < w.files.size(); ++f) {
        EXPECT_GT(before[f].size(), 1000u) << w.files[f];
        EXPECT_TRUE(kvtest::read_file(w.files[f]) == before[f]) << w.files[f];
      }
      for (const auto& e : fs::directory_iterator("."))
        EXPECT_NE(e.path().filename().string().rfind(".a.", 0), 0u) << "a temporary file is left: " << e.path();
    }
    EXPECT_TRUE(stopped) << w.command << ": no write was interrupted";
  }
  fs::current_path(home);
}
