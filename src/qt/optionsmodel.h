// The desktop program's persistent settings as a list model.
//
// So far only what the application object needs: it is made once, after
// the node's option interaction and before the node's set-up steps read the
// options. GUI thread only.
#ifndef YELT_QT_OPTIONSMODEL_H
#define YELT_QT_OPTIONSMODEL_H

#include <QAbstractListModel>

class OptionsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // resetSettings: "-resetguisettings" was given.
    explicit OptionsModel(QObject* parent = nullptr, bool resetSettings = false);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

#endif
