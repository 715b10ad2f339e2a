#pragma once
// The navigation window: the left tree and the top bar, each built from a layout file of
// the skin folder (skin/<cfg.ini [skin] path>/), turning clicks on named controls into
// UM_NAV_COMMAND posts to the owner (the main window).

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <span>
#include <vector>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

// ---- commands ----

// The command that a control name posts: wParam code, lParam argument.
struct NavCommand {
    int code = 0;
    int argument = 0;
};

struct NavCommandEntry {
    const char* name;
    NavCommand command;
};

// Every control name that posts a command, in table order.
std::span<const NavCommandEntry> NavCommandTable();
// The command of a control name (exact, case-sensitive), or none.
std::optional<NavCommand> FindNavCommand(const QString& controlName);

// Posted by the branch selector "libcomb" with the chosen item's index.
inline constexpr int kNavBranchSelect = 1430;

// The cart button's text: "小推车(N)" with "(N)" red and N bold, as Qt rich text.
QString FormatCartBadge(int entries);

// ---- skin files ----

// g_appDir + "skin/" + cfg.ini [skin] path + "/"; an empty setting becomes "default"
// and is written back.
QString NavSkinFolder();

// One element of a layout file: its class (the element name), its attributes and children.
struct SkinElement {
    QString cls;
    std::map<QString, QString> attrs;
    std::vector<SkinElement> children;

    QString Attr(const QString& key, const QString& def = {}) const;
    int IntAttr(const QString& key, int def) const;
};

// Reads a layout file (root element "Window"). False, with a readable reason in error,
// when the file is missing, is no well-formed XML, or holds an element of unknown class.
bool LoadSkinLayout(const QString& path, SkinElement& root, QString& error);

// ---- the window ----

class CXMLWnd : public QWidget {
    Q_OBJECT

public:
    // Loads skinFile ("leftTree.xml" or "top.xml") from the skin folder. A file that does
    // not load is reported with "皮肤文件错误" and leaves the window empty.
    CXMLWnd(const QString& skinFile, QObject* owner, QWidget* parent = nullptr);
    ~CXMLWnd() override;

    static QString GetWindowClassName() { return QStringLiteral("XMLWnd"); }
    const QString& GetSkinFolder() const { return m_skinFolder; }
    const QString& GetSkinFile() const { return m_skinFile; }
    bool IsLoaded() const { return m_loaded; }
    const QString& LoadError() const { return m_loadError; }

    // Opens the first group of the tree and closes the others.
    void ExpandFirstNode();
    // Sets the text of the named control (label, button or tree node); nothing when absent.
    void SetControlText(const QString& name, const QString& text);
    // The named control's text; empty when absent.
    QString ControlText(const QString& name) const;
    // Posts the name's command to the owner; nothing for a name outside the table.
    void PostNavCommand(const QString& name) const;

    // The branch selector "libcomb", or null.
    QComboBox* BranchCombo() const;
    // As BranchCombo, but a top bar without it is reported with "皮肤文件错误" (once for
    // a file that did not load at all); the caller then ends the program.
    QComboBox* RequireBranchCombo();
    // The tree "treePlaylist", or null.
    QTreeWidget* Tree() const;
    // The tree node of that control name, or null.
    QTreeWidgetItem* FindNode(const QString& name) const;
    // Names of the named controls of the layout, tree nodes included, in layout order.
    QStringList ControlNames() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A notification of the layout: the control it comes from, or the tree node.
    struct NavNotify {
        QString type;
        QWidget* control = nullptr;
        QTreeWidgetItem* node = nullptr;
    };

    void Build(const SkinElement& root);
    QWidget* BuildElement(const SkinElement& e, const QString& textColor);
    QWidget* BuildTree(const SkinElement& e);
    void AddTreeNodes(QTreeWidget* tree, const SkinElement& parent, QTreeWidgetItem* parentItem);
    void Remember(QWidget* control, const SkinElement& e);
    void ReportSkinError();

    // The skin file decides the handler.
    void Notify(const NavNotify& msg);
    void OnTreeNotify(const NavNotify& msg);
    void OnTopBarNotify(const NavNotify& msg);

    QString m_skinFile;
    QString m_skinFolder;
    QPointer<QObject> m_pOwner;
    bool m_loaded = false;
    bool m_errorShown = false;
    QString m_loadError;
    QColor m_bkColor;
    QColor m_bkColor2;
    QStringList m_names;
};
