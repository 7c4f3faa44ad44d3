// A small tree for the checks of scripts/core_texts.py: the node's
// translation call and the helpers around it.
#include <string>

std::string TranslateString(const char* english);

// A helper declared for every file: it hands its text on.
inline std::string Translated(const char* text, int unused) { return TranslateString(text); }
