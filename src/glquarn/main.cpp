// Program entry of glquarn.
#include <cstdio>

int main() {
  std::puts("glquarn: the engine start-up is not in place yet.");
  return 0;
}
