// What the Yelt, OVC and OVR pages share: the interface their small dialogs
// call back through, and the page logic, which differs between the kinds
// only in texts and a few rules.
#ifndef YELT_QT_KV_KVPAGE_H
#define YELT_QT_KV_KVPAGE_H

#include <QCoreApplication>
#include <QModelIndex>
#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class PlatformTheme;
class QAction;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;
class WalletModel;
class YeltBookmarksModel;
class YeltTableModel;
struct YeltRecordEntry;
namespace GUIUtil {
class TableViewLastColumnResizingFixer;
}

// The operations of a key-value page that its dialogs use.
class KeyValuePage
{
public:
    virtual ~KeyValuePage() = default;
    virtual bool putRecord(const std::string& namespaceId, const std::string& key, const std::string& value) = 0;
    virtual bool registerNamespace(const std::string& displayName, std::string& namespaceIdOut) = 0;
    virtual void showNamespace(const QString& namespaceId) = 0;
    // The current tab; a page without tabs answers 1 (its filter ignores it).
    virtual int currentTab() const = 0;
};

// The page of the kind that is widget (a dialog's parent), or null when it is
// none: a dialog never calls into a page of another kind.
KeyValuePage* KeyValuePageOf(QWidget* widget, int kind);

// Parses a namespace id text under the selected network; bytesOut gets the
// decoded id.
bool ParseNamespaceText(const QString& text, std::string* bytesOut = nullptr);

// The operations whose failures a key-value page reports.
enum class KvOperation { Put, Remove, Create };

// What a page of kind shows when op ended with a failed status (above 0):
// the message of its critical box, or empty for none (17: the wallet stayed
// locked). namespaceId is the page's namespace text, subject the key of a
// removal or the display name of a creation.
QString KeyValueStatusMessage(int kind, KvOperation op, int status, const QString& namespaceId,
                              const QString& subject);

// What a page shows when a creation registered namespaceId (paid and
// committed) but the name record that marks its kind failed with putStatus.
QString NameRecordMissingMessage(const QString& namespaceId, int putStatus);

// Critical "Error" box and "Warning" question of the key-value pages, in
// plain text: names and keys come from the chain.
void ShowKeyValueError(QWidget* parent, const QString& text);
bool AskKeyValueWarning(QWidget* parent, const QString& text);

// The widgets of a page's form the logic drives.
struct KvPageWidgets {
    QLineEdit* nameSpace = nullptr;
    QPushButton* bookmarkNamespace = nullptr;
    QLabel* lab_yelt_name = nullptr;
    QTabWidget* tabWidget = nullptr; // none on the OVR page
    QTableView* yeltView = nullptr;
    QPushButton* showValueButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* addKVButton = nullptr;
    QPushButton* bookmarksButton = nullptr;
};

class KvPageCore
{
    Q_DECLARE_TR_FUNCTIONS(KvPageCore)

public:
    KvPageCore(QDialog* page, int kind, const KvPageWidgets& widgets, const PlatformTheme* theme);
    ~KvPageCore();

    QAction* copyKeyAction = nullptr;
    QAction* copyValueAction = nullptr;
    QMenu* recordMenu = nullptr;

    void attachWalletModel(WalletModel* model);
    WalletModel* walletModel() const { return m_walletModel; }
    YeltBookmarksModel& pageBookmarks() { return *m_pageBookmarks; }
    YeltTableModel* recordModel() const;

    void namespaceChanged(const QString& text);
    void showContent();
    void showNamespace(const QString& id);
    bool putRecord(const std::string& namespaceId, const std::string& key, const std::string& value);
    bool registerNamespace(const std::string& displayName, std::string& namespaceIdOut);
    void createNamespace();
    void listNamespaces();
    void openBookmarks();
    void toggleBookmark();
    void removeSelected();
    void openDetail(const QModelIndex& index);
    void showSelectedValues();
    void addKey();
    void selectionChanged();
    void showMenu();
    void copyColumn(int column);
    void tabChanged(int index);
    int currentTab() const;
    void clear();
    // True when the key was Return in the namespace field (handled).
    bool handleReturn(int key, QWidget* focus);
    void resized();
    // The namespace of the last successful show (removals go there).
    const QString& shownNamespace() const { return m_shown; }
    // A block moved the tip: reloads the shown namespace when its records
    // changed, without asking anything.
    void chainChanged();
    // Test access: how many times the tip was looked at since construction.
    int TEST_chainChecks() const { return m_chainChecks; }

private:
    struct ChainWatch;

    QModelIndex firstSelectedIndex() const;
    void setStar(bool filled);
    std::string ownedName(const std::string& id);
    void applyTabTexts(int index);
    std::vector<YeltRecordEntry> collect(const std::string& namespaceBytes) const;
    // Shows records of id: false when the namespace is not of the page's
    // kind (told in a box when interactive, else silently left as it was).
    bool loadRecords(const QString& id, const std::vector<YeltRecordEntry>& records, bool interactive);
    void updateTabCount();
    void bookmarkCreated(const std::string& id, const std::string& displayName);
    bool writeNameRecord(const std::string& id, const std::string& displayName, std::string& namespaceIdOut);

    QDialog* m_page;
    int m_kind;
    KvPageWidgets w;
    const PlatformTheme* m_theme;
    WalletModel* m_walletModel = nullptr;
    GUIUtil::TableViewLastColumnResizingFixer* m_columnFixer = nullptr;
    std::unique_ptr<YeltBookmarksModel> m_pageBookmarks;
    QString m_shown;
    // The records of the last show, all of them (before the tab's filter).
    std::vector<YeltRecordEntry> m_shownRecords;
    // Namespaces this page registered whose name record was not written:
    // id text and display name, oldest first. Shown though their kind is
    // not marked yet; creating one again under its name writes only the
    // name record.
    std::vector<std::pair<std::string, std::string>> m_unnamed;
    std::unique_ptr<ChainWatch> m_chainWatch;
    int m_chainChecks = 0;
};

#endif // YELT_QT_KV_KVPAGE_H
