// Block comments sit between tokens that would fuse, like - and - into --, if dropped without a
// space.
int/**/x1;
int y1 = x1-/**/-2;
auto s1 = u8/**/"s";
auto s2 = "a"/**/_x;
auto s3 = R/**/"(x)";
int z1 = 1/**/'2';
double d1 = 1./**/'a';
double d2 = 1e/**/+5;
int p1 = y1+/**/+1;
int p2 = y1</**/<1;
int *q1 = &y1; int q2 = q1-/**/>x1;
void f1(int/*x*/a) { (void)(a); }
int w1 = x1; /* x */ int w2;
struct A { static int m; }; int n = A:/**/:m;
int u1/**/
=/**/1;
