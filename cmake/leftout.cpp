// Stands for a test program that the Windows build leaves out.
int main() { return 0; }
