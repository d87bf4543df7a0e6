#include <cstdio>

int main() {
    std::puts("orvane: the game shell is not built yet; see README.md");
    return 0;
}
