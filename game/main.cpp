#include <cstdio>
int main() { std::puts("velgrim"); return 0; }
