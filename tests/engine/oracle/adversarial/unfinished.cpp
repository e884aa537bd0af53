#if 0
can't stop here, and "neither here
#endif
#error don't /* comment */ int z;
int after; // still code above
char c = 'x; /* an unfinished character literal ends with its line */ int k;
const char* s = "unfinished; // the line comment is in the string
int q; // a real comment
