#include <qt/optionsmodel.h>

OptionsModel::OptionsModel(QObject* parent, bool resetSettings) : QAbstractListModel(parent)
{
    Q_UNUSED(resetSettings);
}

int OptionsModel::rowCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent);
    return 0;
}

QVariant OptionsModel::data(const QModelIndex& index, int role) const
{
    Q_UNUSED(index);
    Q_UNUSED(role);
    return QVariant();
}
