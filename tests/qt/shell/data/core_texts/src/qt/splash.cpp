/*
 * Paints one text passed through TranslateString and one through tr().
 */
#include <util/ui_interface.h>

void Hint()
{
    Paint(TranslateString("From the desktop program"));
    Paint(tr("A text of the GUI's own"));
}
