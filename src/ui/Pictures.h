// The program's pictures, drawn in code: the program's picture (window icon
// and About box) and the 16 x 16 picture of the Exit action.
#pragma once

#include <QPixmap>

QPixmap ProgramPicture();
QPixmap ExitPicture();
