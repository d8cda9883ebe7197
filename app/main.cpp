// vorn: a self-custodial Solana wallet that AI agents may use under a human's control.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
    std::printf("vorn 0.1.0\n");
    return 0;
  }
  std::fprintf(stderr, "vorn 0.1.0: the wallet's modes are not available in this build yet.\n");
  return 1;
}
