#include <qt/clientmodel.h>

ClientModel::ClientModel(OptionsModel* optionsModel, QObject* parent)
    : QObject(parent), m_optionsModel(optionsModel)
{
}
