/*
 * Registers a builder that fills each new wallet model's slots for kinds 0 to 2;
 * InstallKeyValueModels only stores the hook, so it has to run before the wallet models are made.
 */
#include <qt/kv/kvmodels.h>

#include <qt/kv/yeltbookmarksmodel.h>
#include <qt/kv/yeltnamespacemodel.h>
#include <qt/kv/yelttablemodel.h>
#include <qt/wallet/walletmodel.h>

namespace {
void BuildModels(WalletModel& model)
{
    for (int kind = 0; kind < 3; ++kind) {
        model.setKeyValueModels(kind, new YeltTableModel(nullptr, &model, kind),
                                new YeltNamespaceModel(nullptr, &model, kind),
                                new YeltBookmarksModel(nullptr, &model, kind));
    }
}
} // namespace

void InstallKeyValueModels() { WalletModel::SetKeyValueModelsHook(&BuildModels); }
