#define ONE 1 /* block */ \
    + 2 // line comment \
    continued into the comment
int after_macro = ONE;
// a comment that goes on \
int hidden = 1;
const char* s1 = "a string \
continued"; /* after */ int x1;
const char* s2 = "tab after backslash \	
continued"; // done
/* star then splice *\
/ int visible = 2;
/\
/ a spliced line comment
/\
* a spliced block comment */ int y1;
#define TWO \
    /* REMOVE alone after a continuation */
int z1 = 3;
#define THREE 3 \ /* between the backslash and the line end */
int z2 = 4; \ // the same with a line comment
int z3 = 5;
