#include <util/ui_interface.h>

// No wrapper here: T is a type, and Progress takes no text.
template <typename T>
T Make()
{
    return T("not translated");
}

double Progress(const int* entry) { return entry ? 1.0 : 0.0; }

void Use() { (void)Progress(nullptr); }
