// Constants that several GUI units share: option defaults and looks.
#ifndef YELT_QT_GUICONSTANTS_H
#define YELT_QT_GUICONSTANTS_H

// The style sheet of an input field whose content is invalid.
#define STYLE_INVALID "background:#FF8080"

// "-splash": show the splash screen during start-up.
static constexpr bool DEFAULT_SPLASHSCREEN = true;
// "-choosedatadir": show the data-directory chooser even when the directory exists.
static constexpr bool DEFAULT_CHOOSE_DATADIR = false;
// "-allowselfsignedrootcertificates": trust self-signed payment-request roots.
static constexpr bool DEFAULT_SELFSIGNED_ROOTCERTS = false;

#endif
