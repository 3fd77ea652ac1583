// The one-letter form of a sex code, as every listing and message shows it.
#pragma once
#include <cstdint>
#include <string>

// "m" for 1, "f" for 2, "x" for anything else, into the first character of
// text; the rest of text is blanked (a text of length 0 is left alone).
void wrsex(std::int32_t code, std::string& text);
// The letter alone.
std::string wrsex(std::int32_t code);
