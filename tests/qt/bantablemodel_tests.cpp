// The ban table: one row per banned subnet with its end, the stable sort,
// the host subnet text of a banned address, and bans that expire.
#include "common/node_fixture.h"
#include "common/qt_test.h"

#include <qt/bantablemodel.h>
#include <qt/clientmodel.h>

#include <consensus/chainparams.h>
#include <net/connman.h>
#include <net/netbase.h>
#include <util/utiltime.h>

#include <QLocale>
#include <QTest>

namespace {

CNetAddress Address(const char* text)
{
    CNetAddress address;
    ResolveHostAddress(text, address, false);
    return address;
}

CNetSubnet Subnet(const char* text)
{
    CNetSubnet subnet;
    ParseSubnet(text, subnet);
    return subnet;
}

QStringList SubnetColumn(const BanTableModel& model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.data(model.index(row, BanTableModel::Address)).toString();
    return texts;
}

const int64_t NOW = 1700000000;

} // namespace

class BanTableModelTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The ban list file carries the network's message start.
    void initTestCase() { SelectChainParams("regtest"); }
    void init() { SetMockedTime(NOW); }
    void cleanup() { SetMockedTime(0); }

    void empty()
    {
        yelt_qttest::TestConnman connman;
        ClientModel client(nullptr);
        QVERIFY(!client.banTableModel()->hasRows());
        QCOMPARE(client.banTableModel()->rowCount(), 0);
        QCOMPARE(client.banTableModel()->columnCount(), 2);
    }

    void hostSubnetAndEnd()
    {
        yelt_qttest::TestConnman connman;
        connman.connman().BanAddress(Address("10.1.2.3"), BAN_REASON_MANUAL, 86400);
        ClientModel client(nullptr);
        BanTableModel& model = *client.banTableModel();
        auto tester = yelt_qttest::TestModel(&model);
        QVERIFY(model.hasRows());
        QCOMPARE(SubnetColumn(model), QStringList{"10.1.2.3/32"});
        QCOMPARE(model.data(model.index(0, BanTableModel::Bantime)).toString(),
                 QLocale::system().toString(QDateTime::fromSecsSinceEpoch(NOW + 86400), QLocale::LongFormat));
        QVERIFY(!model.data(model.index(0, 0), Qt::TextAlignmentRole).isValid());
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Banned Until"));
    }

    // Map order (by subnet) unsorted; by the end descending, equal ends
    // keep map order.
    void sortByEnd()
    {
        yelt_qttest::TestConnman connman;
        connman.connman().BanSubnet(Subnet("10.0.0.9/32"), BAN_REASON_MANUAL, 3600);
        connman.connman().BanSubnet(Subnet("10.0.0.1/32"), BAN_REASON_MANUAL, 7200);
        connman.connman().BanSubnet(Subnet("10.0.0.5/32"), BAN_REASON_MANUAL, 3600);
        ClientModel client(nullptr);
        BanTableModel& model = *client.banTableModel();
        auto tester = yelt_qttest::TestModel(&model);
        QCOMPARE(SubnetColumn(model), (QStringList{"10.0.0.1/32", "10.0.0.5/32", "10.0.0.9/32"}));
        model.sort(BanTableModel::Bantime, Qt::DescendingOrder);
        QCOMPARE(SubnetColumn(model), (QStringList{"10.0.0.1/32", "10.0.0.5/32", "10.0.0.9/32"}));
        model.sort(BanTableModel::Bantime, Qt::AscendingOrder);
        QCOMPARE(SubnetColumn(model), (QStringList{"10.0.0.5/32", "10.0.0.9/32", "10.0.0.1/32"}));
        model.sort(BanTableModel::Address, Qt::DescendingOrder);
        QCOMPARE(SubnetColumn(model), (QStringList{"10.0.0.9/32", "10.0.0.5/32", "10.0.0.1/32"}));
    }

    // An expired ban stays until the next refresh, which drops it.
    void bansExpire()
    {
        yelt_qttest::TestConnman connman;
        connman.connman().BanAddress(Address("10.1.2.3"), BAN_REASON_MANUAL, 60);
        connman.connman().BanAddress(Address("10.1.2.4"), BAN_REASON_MANUAL, 3600);
        ClientModel client(nullptr);
        BanTableModel& model = *client.banTableModel();
        auto tester = yelt_qttest::TestModel(&model);
        QCOMPARE(model.rowCount(), 2);
        SetMockedTime(NOW + 61);
        QCOMPARE(model.rowCount(), 2);
        model.refresh();
        QCOMPARE(SubnetColumn(model), QStringList{"10.1.2.4/32"});
        SetMockedTime(NOW + 3601);
        model.refresh();
        QVERIFY(!model.hasRows());
    }

    void withoutConnectionManager()
    {
        ClientModel client(nullptr);
        client.banTableModel()->refresh();
        QVERIFY(!client.banTableModel()->hasRows());
    }
};

YELT_QT_TEST_MAIN(BanTableModelTests)
#include "bantablemodel_tests.moc"
