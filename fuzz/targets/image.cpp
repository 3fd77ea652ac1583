// The binary dataset image, its Scheme section included: `rea bin`, plain
// or gzip-compressed (told from the first bytes).  The input is the image.
#include "../harness.hpp"
#include "../targets.hpp"

namespace kv_fuzz {

int image(const std::uint8_t* data, std::size_t size) {
  setup("image");
  put_file("x.bin", as_text(data, size));
  command("rea bin x.bin");
  reset();
  // The image may have replaced the Scheme heap, which `cle` keeps.
  reset_scheme();
  return 0;
}

}  // namespace kv_fuzz
