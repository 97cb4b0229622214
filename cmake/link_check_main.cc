// The program that dropsuite_link_check (LinkCheck.cmake) links a library's
// every object into; it only has to link.
int main() { return 0; }
