// Test helper: a program that tells by its exit status (3) that it, the copy in the test's own
// folder, was the one started.
int main() { return 3; }
