// The GUI's view of the running node.
//
// So far only what the application object and the main window need: it
// exists while the node runs (made after a successful start-up, deleted when
// the shutdown is requested). GUI thread only.
#ifndef YELT_QT_CLIENTMODEL_H
#define YELT_QT_CLIENTMODEL_H

#include <QObject>

class OptionsModel;

class ClientModel : public QObject
{
    Q_OBJECT

public:
    // optionsModel is not owned and outlives the client model.
    explicit ClientModel(OptionsModel* optionsModel, QObject* parent = nullptr);

    OptionsModel* optionsModel() const { return m_optionsModel; }

private:
    OptionsModel* m_optionsModel;
};

#endif
