// The coin control dialog on a display with the desktop's own font and a
// screen wider than the dialog: opened in English or in the program's own
// German, it is wide enough to show every column whole, its columns no
// narrower than their fixed widths, and it stays on the screen.
#include "common/qt_test.h"

#include <qt/coincontroltreewidget.h>
#include <qt/wallet/coincontroldialog.h>

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTest>
#include <QTranslator>
#include <QTreeWidget>

class CoinControlDialogX11Tests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyColumnInView_data()
    {
        QTest::addColumn<bool>("german");
        QTest::newRow("English") << false;
        QTest::newRow("German") << true;
    }

    void everyColumnInView()
    {
        QFETCH(bool, german);
        QTranslator translation;
        QVERIFY(translation.load(QStringLiteral("de"), QStringLiteral(":/translations/")));
        if (german) QCoreApplication::installTranslator(&translation);
        {
            CoinControlDialog dialog(nullptr);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
            QVERIFY(tree);
            QHeaderView* header = tree->header();
            const int widths[] = {84, 110, 190, 320, 130, 110};
            for (int column = 0; column <= COLUMN_CONFIRMATIONS; ++column)
                QVERIFY(tree->columnWidth(column) >= widths[column]);
            const int right =
                header->sectionViewportPosition(COLUMN_CONFIRMATIONS) + header->sectionSize(COLUMN_CONFIRMATIONS);
            QVERIFY2(right <= tree->viewport()->width(),
                     qPrintable(QString("the last column ends at %1 of %2").arg(right).arg(tree->viewport()->width())));
            QVERIFY(dialog.width() >= 1000);
            QVERIFY(dialog.width() <= QGuiApplication::primaryScreen()->availableGeometry().width());
        }
        if (german) QCoreApplication::removeTranslator(&translation);
    }
};

YELT_QT_TEST_MAIN(CoinControlDialogX11Tests)
#include "coincontroldialog_x11_tests.moc"
