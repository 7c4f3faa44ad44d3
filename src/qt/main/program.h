#ifndef YELT_QT_MAIN_PROGRAM_H
#define YELT_QT_MAIN_PROGRAM_H

// The shell and the wallet pages are libraries side by side; the program
// joins them here: the node's wallet, the wallet frame of the main window,
// the model of the first loaded wallet, the key-value pages inside each
// wallet view and every other hook by which the shell reaches the wallet.
// yeltcoin-qt and the test driver install the same set, so a whole-program
// test sees the hooks a user's program has. Call once, before CorvynMain.
void InstallWalletPages();

#endif // YELT_QT_MAIN_PROGRAM_H
