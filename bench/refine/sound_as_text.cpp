// Prints the samples of a mono sound, one per line, with every digit a
// float holds: the input harminv reads.
#include <sndfile.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sound_as_text SOUND\n");
    return 1;
  }
  SF_INFO info{};
  SNDFILE* f = sf_open(argv[1], SFM_READ, &info);
  if (f == nullptr || info.channels != 1) {
    std::fprintf(stderr, "sound_as_text: cannot read '%s' as a mono sound\n", argv[1]);
    return 1;
  }
  std::vector<float> block(65536);
  for (sf_count_t n; (n = sf_readf_float(f, block.data(), sf_count_t(block.size()))) > 0;) {
    for (sf_count_t k = 0; k < n; ++k) std::printf("%.9g\n", double(block[std::size_t(k)]));
  }
  sf_close(f);
  return 0;
}
