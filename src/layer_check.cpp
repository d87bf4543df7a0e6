// Linked with one layer's whole archive and only the layers beneath it, so that a call from a
// lower layer into a higher one is an undefined reference at link time.
int main() { return 0; }
