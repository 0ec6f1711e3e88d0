// fontconfig keeps a block from parsing its configuration files that it never
// frees (in the library itself, not in our calls); LeakSanitizer reads this
// hook and ignores leaks allocated inside that library.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
