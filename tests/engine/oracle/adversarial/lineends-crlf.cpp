int a; // comment
/* REMOVE */
#define M 1 \
  // REMOVE after continuation
int b = M; /* x */
// last
