// Adds one record to the namespace a key-value page shows: a node, a
// resource, an OVC or OVR list entry, or an address alone.
#ifndef YELT_QT_KV_YELTADDKEYDIALOG_H
#define YELT_QT_KV_YELTADDKEYDIALOG_H

#include <QDialog>

#include <string>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

class YeltAddKeyDialog : public QDialog
{
    Q_OBJECT

public:
    YeltAddKeyDialog(QWidget* page, const QString& namespaceId, int kind);
    ~YeltAddKeyDialog() override;

    // The record the fields make: for a list tab "_OVC_" or "_OVR_", the
    // name, "_LIST_"; else the trimmed address.
    std::string recordKey() const;
    std::string recordValue() const;
    bool valueMustBeIpv4() const { return mustBeIpv4; }

public Q_SLOTS:
    void create();
    void cancel();
    void onKeyChanged(const QString& key);
    void onValueChanged(const QString& key);

private:
    struct Form;
    void updateSave();

    Form* ui;
    std::string namespaceId;
    int kind;
    // The page's tab when the dialog opened: it fixes the variant.
    int tab = 0;
    bool mustBeIpv4 = false;
    bool keyShown = true;
    bool valueShown = true;
};

#endif // YELT_QT_KV_YELTADDKEYDIALOG_H
