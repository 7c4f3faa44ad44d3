// The pictures of the wallet pages for the screenshots: the address book
// in its lists and modes and the address editor, over a small address book
// of their own.
#ifndef YELT_TESTS_QT_SHELL_DRIVER_WALLET_PICTURES_H
#define YELT_TESTS_QT_SHELL_DRIVER_WALLET_PICTURES_H

#include <functional>

#include <QString>

class PlatformTheme;
class QWidget;

void SaveWalletPagePictures(const PlatformTheme& theme, const std::function<void(QWidget*, const QString&)>& save);

#endif
