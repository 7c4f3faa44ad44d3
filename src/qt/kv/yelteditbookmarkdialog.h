// Gives one bookmark a new name.
#ifndef YELT_QT_KV_YELTEDITBOOKMARKDIALOG_H
#define YELT_QT_KV_YELTEDITBOOKMARKDIALOG_H

#include <QDialog>

class YeltBookmarksDialog;

class YeltEditBookmarkDialog : public QDialog
{
    Q_OBJECT

public:
    YeltEditBookmarkDialog(YeltBookmarksDialog* list, const QString& id, const QString& name, int kind);
    ~YeltEditBookmarkDialog() override;

public Q_SLOTS:
    void save();
    void close();
    void onNameChanged(const QString& ns);

private:
    struct Form;
    QString id;
    QString name;
    int kind;
    YeltBookmarksDialog* list;
    Form* ui;
};

#endif // YELT_QT_KV_YELTEDITBOOKMARKDIALOG_H
