/*
 * Turns the words of a command into an operator code and threshold, and applies that pair to trait
 * values. docomp reads the pair from the word array, and its callers can then hand it to isaff,
 * which codes a value 2.0 or 1.0, or to defpro, which prints the definition. The functions share
 * no changing state: the code and threshold carry everything between them.
 */
#include "foundations/comp_ops.hpp"

#include <cmath>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

using numwords::read_fval;

namespace comp_ops {

const std::string_view ctok[23] = {"  ", "  ", "  ", "  ", "  ", "  ", "  ", "  ",
                                   "  ", "  ", "  ", "  ", "  ", "  ", "  ", " <",
                                   " >", ">=", "<=", "^=", "==", "  ", "  "};

namespace {

// Words count from 1, so element 0 is not returned. A number past the end gives an empty text,
// which lets docomp look one word ahead at the end of a command.
std::string_view word_at(const std::vector<std::string>& words, int k) {
  if (k < 1 || static_cast<std::size_t>(k) >= words.size()) return {};
  return words[static_cast<std::size_t>(k)];
}

// The operator code of an operator text (the first three letters of the
// word, or a word joined with the operator word after it); 0 for none.
int op_code(std::string_view op) {
  if (op == "<" || op == "lt" || op == "und") return 15;
  if (op == ">" || op == "gt" || op == "ove") return 16;
  if (op == ">=" || op == "ge") return 17;
  if (op == "<=" || op == "le") return 18;
  if (op == "^=" || op == "ne") return 19;
  if (op == "==" || op == "eq") return 20;
  if (op == "odd") return 21;
  if (op == "eve") return 22;
  return 0;
}

}  // namespace

// Trailing blanks are ignored. Words must match in full, except that a word starting with "eve" is
// enough, so "even" passes.
bool iscomp(std::string_view word) {
  std::string_view t = text::rtrim(word);
  return t == "<" || t == ">" || t == "lt" || t == "gt" || t == "und" || t == "ove" || t == ">=" ||
         t == "<=" || t == "le" || t == "ge" || t == "ne" || t == "^=" || t == "==" || t == "eq" ||
         t == "odd" || t.substr(0, 3) == "eve";
}

bool docomp(int& pos, const std::vector<std::string>& words, int& code, double& threshold) {
  code = 0;
  threshold = 0.0;
  std::string_view first = word_at(words, pos);
  // Three letters decide, so "under" is cut to "und" and gets code 15.
  std::string op(text::rtrim(first.substr(0, 3)));
  int used = 1;
  std::string_view next = word_at(words, pos + 1);
  if (iscomp(next)) {
    // An operator spread over two words: the two are read as one.
    op.assign(text::trim(first).substr(0, 3));
    op += text::trim(next);
    used = 2;
  }
  code = op_code(op);
  if (code >= 15 && code <= 20) {
    const bool ok = read_fval(text::rtrim(word_at(words, pos + used)), threshold);
    // The threshold word is passed over even when it could not be read.
    pos += used + 1;
    return ok;
  }
  if (code == 21) threshold = 1.0;
  pos += used;
  return true;
}

std::string compsign(int code) {
  if (code >= 15 && code <= 20) return std::string(ctok[code]);
  return "  ";
}

void defpro(int code, double threshold, bool note) {
  if (note) outstream::put("NOTE:  Proband defined as trait value");
  if (code < 15 || code > 22) {
    outstream::line(" being present.");
    return;
  }
  // A missing threshold stands for one not yet fixed, and is printed as "x".
  if (threshold == basics::missing_real) {
    outstream::line(" " + compsign(code) + " x");
    return;
  }
  if (code == 21) {
    outstream::line(" being odd.");
    return;
  }
  if (code == 22) {
    outstream::line(" being even.");
    return;
  }
  std::string s = " " + compsign(code) + " ";
  // Whole numbers are printed without decimals. The bound of 1e18 keeps the cast within the range
  // of long long.
  if (std::round(threshold) == threshold && std::fabs(threshold) < 1e18)
    s += formatter::iw(static_cast<long long>(threshold), 0);
  else
    s += formatter::fw(threshold, 9, 4);
  outstream::line(s);
}


double isaff(double value, double threshold, int code) {
  if (value == basics::missing_real || code < 15 || code > 22) return value;
  bool holds = false;
  switch (code) {
    case 15: holds = value < threshold; break;
    case 16: holds = value > threshold; break;
    case 17: holds = value >= threshold; break;
    case 18: holds = value <= threshold; break;
    case 19: holds = !(value == threshold); break;
    case 20: holds = value == threshold; break;
    // The remainder takes the sign of the value: a negative odd value is
    // neither odd nor even.
    case 21: holds = std::fmod(std::round(value), 2.0) == 1.0; break;
    // A negative even value leaves -0.0, which equals 0.0, so -4 is even.
    case 22: holds = std::fmod(std::round(value), 2.0) == 0.0; break;
    default: break;
  }
  return holds ? 2.0 : 1.0;
}

}  // namespace comp_ops
