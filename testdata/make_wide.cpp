// make_wide DIR COUNT: a wide archive for the viewer's tests, DIR/wide.rif
// with one cluster WIDE of COUNT entries in two sections, its resources in
// DIR/wide.clu. The ids, sizes and kinds vary, the entries are listed in
// another order than their bytes lie, and some names repeat, so that every
// column sorts differently from the cluster's order.
#include "archive_writer.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_wide DIR COUNT\n");
    return 2;
  }
  const std::string folder = argv[1];
  const auto count = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  try {
    TClusterFileBuilder builder;
    std::vector<TEntryLayout> laid;
    for (std::uint32_t i = 0; i < count; ++i) {
      // Ids scattered, a few of them twice (a repeated name within a section).
      const std::uint32_t id = i % 97 == 5 ? (i - 1) * 2654435761u % 0x1000000 : i * 2654435761u % 0x1000000;
      TBytes data;
      switch (i % 6) {
        case 0:
          data = Text("entry " + std::to_string(i) + " of the wide archive");
          break;
        case 1:
          data = Join({TBytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, PseudoRandomBytes(i % 40, i)});
          break;
        case 2:
          break;  // empty
        default:
          data = PseudoRandomBytes(1 + i % 61, i);
          break;
      }
      laid.push_back(AddResource(builder, id, data));
    }
    // Listed in another order than the bytes: each block of 10 backwards.
    TClusterLayout cluster{"WIDE", 0, {{0, {}}, {0, {}}}};
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t block = i / 10 * 10;
      const std::uint32_t k = block + 9 - i % 10 < count ? block + 9 - i % 10 : i;
      cluster.Sections[i < count / 3 ? 0 : 1].Entries.push_back(laid[k]);
    }
    WriteFileBytes(folder + "/wide.rif", IndexImage({cluster}));
    WriteFileBytes(folder + "/wide.clu", builder.Bytes);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_wide: %s\n", error.what());
    return 1;
  }
  return 0;
}
