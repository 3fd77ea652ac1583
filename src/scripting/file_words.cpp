/*
 * Rewrites file names inside fixed-width, blank-padded buffers and looks words up in lists. The
 * name edits measure the trimmed length first and then blank or overwrite columns, so the buffer
 * size stays put except where a separator is appended at its end. The two lookups share the same
 * index rules.
 */
#include "scripting/file_words.hpp"

#include <cstdlib>

#include "foundations/text.hpp"

namespace {
inline bool is_sep(char c) { return c == '/' || c == '\\'; }
}  // namespace

namespace file_words {

void expandtilde(std::string& name) {
  if (name.empty() || name[0] != '~') return;
  const char* home = std::getenv("HOME");
  if (home == nullptr) return;
  std::string h(home);
  if (h.size() > 1024) h.resize(1024);
  const std::string_view ht = text::trim(h);
  if (ht.empty()) return;
  std::string out(ht);
  // The "/" is added even if one follows the "~": with HOME=/home/u, "~/x" becomes "/home/u//x",
  // which POSIX resolves like a single separator.
  out.push_back('/');
  out.append(text::rtrim(std::string_view(name).substr(1)));
  text::assign(name, out);
}

void extprefix(std::string& name, std::string_view extension) {
  const std::size_t n = text::len_trim(name);
  const std::string_view ext = text::trim(extension);
  if (!ext.empty()) {
    if (n >= ext.size() && std::string_view(name).substr(n - ext.size(), ext.size()) == ext) {
      for (std::size_t k = n - ext.size(); k < n; ++k) name[k] = ' ';
    }
    return;
  }
  // Just the last suffix goes: "run.ped.gz" becomes "run.ped".
  const std::size_t dot = std::string_view(name).substr(0, n).rfind('.');
  if (dot == std::string_view::npos) return;
  for (std::size_t k = dot; k < n; ++k) name[k] = ' ';
}

void extpath(std::string& path) {
  std::size_t n = text::len_trim(path);
  while (n > 0 && !is_sep(path[n - 1])) --n;
  if (n == 0) return;
  // The separator goes too: "/a/b.txt" leaves "/a".
  for (std::size_t k = n - 1; k < path.size(); ++k) path[k] = ' ';
}

void slash(std::string& text, int& pos) {
  if (pos >= 1 && pos <= static_cast<int>(text.size()) &&
      is_sep(text[static_cast<std::size_t>(pos - 1)]))
    return;
  // With "dir" and pos 3, pos becomes 4 and the text "dir/".
  ++pos;
  if (pos < 1) return;
  if (static_cast<std::size_t>(pos) > text.size()) text.resize(static_cast<std::size_t>(pos), ' ');
  text[static_cast<std::size_t>(pos - 1)] = '/';
}

int findword(std::string_view target, int first, int last, const std::vector<std::string>& words) {
  const std::string_view t = text::rtrim(target);
  for (int k = first; k <= last; ++k) {
    // Indexes outside the vector are skipped, so the caller's range may exceed the list.
    if (k < 0 || k >= static_cast<int>(words.size())) continue;
    if (text::rtrim(words[static_cast<std::size_t>(k)]) == t) return k;
  }
  return 0;
}

int findwh(int first, int last, const std::vector<std::string>& words) {
  for (int k = first; k <= last; ++k) {
    if (k < 0 || k >= static_cast<int>(words.size())) continue;
    const std::string_view w = text::rtrim(words[static_cast<std::size_t>(k)]);
    if (w == "whe" || w == "where") return k;
  }
  return 0;
}

}  // namespace file_words
