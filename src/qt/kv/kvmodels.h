// Builds the key-value models of every new wallet model.
#ifndef YELT_QT_KV_KVMODELS_H
#define YELT_QT_KV_KVMODELS_H

// Installs the wallet model's hook: each new WalletModel gets its record,
// namespace and bookmark models of kinds 0, 1 and 2 as Qt children.
void InstallKeyValueModels();

#endif // YELT_QT_KV_KVMODELS_H
