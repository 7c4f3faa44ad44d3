// The images compiled into the GUI libraries.
#ifndef YELT_QT_GUIRESOURCES_H
#define YELT_QT_GUIRESOURCES_H

// Makes the resources under ":/icons/" reachable. The GUI libraries are
// static, so their resource data is linked in only through this call; the
// program entry and every GUI test call it once, before loading an image.
void RegisterGuiResources();

#endif
