// Character literals, digit separators and raw strings that hold comment markers.
char a = '"'; int b = 1; /* after a quote in a character literal */
char c = '\''; int d = 2; // after an escaped apostrophe
int e = 1'000'000; /* separators */ int f = 0x1'FF'u; // hex
auto g = u8'x'; auto h = L'/'; auto i = U'*'; /* prefixes */
const char* j = R"(// not a comment /* nor this */)"; int k = 3; // real
const char* l = R"xy(a )" still inside )xy"; /* closes here */ int m = 4;
const char* n = u8R"d(
/* line two */ // three
)d"; // after
const char* o = LR"(x)"; const char* p = uR"(y)"; const char* q = UR"(z)"; // prefixes
int FOOR = 0; const char* r = "x" /* a */; int s = FOOR/*b*/ + 1;
int t = a/"//"[0]; // a lone slash before a string
double u = 1.5e+3'0; /* exponent */ int v = 'ab'; // multi-character
