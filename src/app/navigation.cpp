/*
 * Builds navigation widgets from XML skin files and turns clicks on them into commands posted to
 * an owner object. LoadSkinLayout parses a file into a tree of SkinElement; the CXMLWnd
 * constructor hands that to Build, and BuildElement, BuildTree and AddTreeNodes create widgets and
 * tree items recursively. Their signals meet in Notify, which picks the tree or top-bar handler by
 * skin file name. The handlers look the clicked element's skin name up in the command table, so
 * the names in the XML must match the table; the branch combo box is found by its own fixed name.
 */
#include "app/navigation.h"

#include "app/navicons.h"
#include "data/cfgini.h"
#include "data/text/textutil.h"
#include "platform/appdir.h"
#include "platform/debugout.h"
#include "platform/messages.h"
#include "platform/msgbox.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QBoxLayout>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QUrl>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>

// ---- commands ----

namespace {

// Maps skin names to a command code and an argument. Rows may share a code and differ in the
// argument: bkManage is 800 with 0, bookAdd is 800 with 1. The array size must follow the rows:
// too many do not compile, too few leave empty entries at the end.
constexpr std::array<NavCommandEntry, 69> kNavCommands{{
    {"bkManage", {800, 0}},
    {"bookAdd", {800, 1}},
    {"bkBorrow", {801, 0}},
    {"bkReturn", {802, 0}},
    {"bkRenew", {803, 0}},
    {"bkBuy", {804, 0}},
    {"memCls", {805, 0}},
    {"memInfo", {806, 0}},
    {"memAdd", {806, 1}},
    {"memDeposit", {807, 0}},
    {"memRecharge", {808, 0}},
    {"memberManage", {809, 0}},
    {"borrowInfo", {810, 0}},
    {"bkSaleInfo", {812, 0}},
    {"bkBorrowRank", {814, 0}},
    {"searchPayInfo", {816, 0}},
    {"searchWarning", {818, 0}},
    {"queryMemDaKa", {820, 0}},
    {"jgYeJi", {825, 0}},
    {"btnUsr", {900, 0}},
    {"btnExit", {910, 0}},
    {"btnAbout", {911, 0}},
    {"btnBkup", {920, 0}},
    {"btnPwd", {930, 0}},
    {"btnExpand", {940, 0}},
    {"btnExchange", {950, 0}},
    {"btnHelp", {960, 0}},
    {"btnCar", {970, 0}},
    {"btnSettings", {980, 0}},
    {"clsRmManage", {1000, 0}},
    {"tessel", {1010, 0}},
    {"subjectManage", {1020, 0}},
    {"classManage", {1030, 0}},
    {"timeBand", {1040, 0}},
    {"ziXun", {1100, 0}},
    {"shiTing", {1110, 0}},
    {"baoMing", {1120, 0}},
    {"xuBao", {1130, 0}},
    {"kaoQin", {1140, 0}},
    {"huiFang", {1150, 0}},
    {"zhuanBan", {1160, 0}},
    {"xiuXueFuXue", {1170, 0}},
    {"tuiBan", {1180, 0}},
    {"chengJiDan", {1190, 0}},
    {"buMenXinXi", {1200, 0}},
    {"zhgYiChangKaoQin", {1210, 0}},
    {"zhuanYeLeiBie", {1220, 0}},
    {"shangKeShiJian", {1230, 0}},
    {"jieJiaRi", {1240, 0}},
    {"xinXiLaiyuan", {1250, 0}},
    {"xueYuanYichangKaoqin", {1260, 0}},
    {"baseBkCls", {1270, 0}},
    {"baseShuJia", {1271, 0}},
    {"basePublisher", {1272, 0}},
    {"baseOthers", {1273, 0}},
    {"baseWarnings", {1274, 0}},
    {"coupons", {1275, 0}},
    {"objCls", {1276, 0}},
    {"objManage", {1277, 0}},
    {"netBill", {1300, 0}},
    {"bkFav", {1310, 0}},
    {"teacherManage", {1400, 0}},
    {"libManage", {1410, 0}},
    {"libGeneral", {1420, 0}},
    {"baobiaoxiaoke", {1440, 0}},
    {"notarrive", {1450, 0}},
    {"loginInfo", {1460, 0}},
    {"baobiaoBaoBan", {1470, 0}},
    {"memMerge", {8080, 0}},
}};

} // namespace

// The span views static storage, so it stays valid for as long as the program runs.
std::span<const NavCommandEntry> NavCommandTable() { return kNavCommands; }

// Linear, case-sensitive search in which the first match wins. An empty or unlisted name gives
// nullopt, and PostNavCommand then posts nothing.
std::optional<NavCommand> FindNavCommand(const QString& controlName)
{
    for (const NavCommandEntry& e : kNavCommands)
        if (controlName == QLatin1String(e.name))
            return e.command;
    return std::nullopt;
}

// The leading image tag makes CNavButton treat the caption as rich text, and the relative picture
// path is resolved against the skin folder given to the button.
QString FormatCartBadge(int entries)
{
    return QStringLiteral("<img src=\"images/20.png\" width=\"20\" height=\"20\"/>&nbsp;小推车&nbsp;"
                          "<span style=\"color:#FF3030\">(<b>%1</b>)</span>")
        .arg(entries);
}

// ---- skin files ----

QString NavSkinFolder() { return g_appDir + QStringLiteral("skin/") + CfgSkinPath() + QLatin1Char('/'); }

// The default applies only when the attribute is absent. One written as an empty string returns
// that empty string, so textcolor="" also stops the inherited colour.
QString SkinElement::Attr(const QString& key, const QString& def) const
{
    const auto it = attrs.find(key);
    return it == attrs.end() ? def : it->second;
}

// Text that is not wholly a number, such as "12px", gives the default just as a missing attribute
// does. Negative numbers pass through, so callers that need a size test for > 0 themselves.
int SkinElement::IntAttr(const QString& key, int def) const
{
    bool ok = false;
    const int value = Attr(key).toInt(&ok);
    return ok ? value : def;
}

namespace {

const QString kTreeNode = QStringLiteral("TreeNode");
// Notify compares the window's skin file with these two names. A window built from another file is
// shown but sends no commands.
const QString kLeftTreeFile = QStringLiteral("leftTree.xml");
const QString kTopBarFile = QStringLiteral("top.xml");

// Window is left out on purpose of the nesting rule: it is accepted as the root by LoadSkinLayout
// and rejected anywhere deeper.
bool KnownClass(const QString& cls)
{
    static const std::set<QString> known{
        QStringLiteral("HorizontalLayout"), QStringLiteral("VerticalLayout"), QStringLiteral("Label"),
        QStringLiteral("Button"),           QStringLiteral("Combo"),          QStringLiteral("Control"),
        QStringLiteral("Tree"),             kTreeNode,
    };
    return known.count(cls) != 0;
}

// Reads the element at the reader's current start tag and everything inside it.
bool ReadElement(QXmlStreamReader& xml, SkinElement& out, QString& error)
{
    out.cls = xml.name().toString();
    for (const QXmlStreamAttribute& a : xml.attributes())
        out.attrs[a.name().toString()] = a.value().toString();
    // Returns false at the end tag of the current element as well as on a parse error. Each
    // recursive call consumes its child's end tag, so the loop goes on with the next sibling.
    while (xml.readNextStartElement()) {
        const QString cls = xml.name().toString();
        const bool inTree = out.cls == QLatin1String("Tree") || out.cls == kTreeNode;
        // A tree or tree node may hold only tree nodes, and tree nodes may stand nowhere else. A
        // Label in a Tree fails (false != true), and so does a TreeNode in a HorizontalLayout
        // (true != false).
        if (!KnownClass(cls) || (cls == kTreeNode) != inTree) {
            error = QStringLiteral("unexpected element <%1> in <%2> at line %3")
                        .arg(cls, out.cls)
                        .arg(xml.lineNumber());
            return false;
        }
        out.children.emplace_back();
        // The reference to the new child stays valid during the call, because the recursion adds
        // to that child's own list and not to this one.
        if (!ReadElement(xml, out.children.back(), error))
            return false;
    }
    // Tells malformed XML from a normal end. No message is set in that case; LoadSkinLayout takes
    // it from the reader.
    return !xml.hasError();
}

} // namespace

// On failure error holds the path and the reason, and root may be partly filled, so callers must
// not use it. If the file cannot be opened, root is left as it was.
bool LoadSkinLayout(const QString& path, SkinElement& root, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    QXmlStreamReader xml(&file);
    // ReadElement appends children, so anything left from an earlier load has to go first.
    root = SkinElement{};
    // An empty file also ends here, with the reader's own error text instead of the message about
    // the root.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("Window")) {
        error = xml.hasError() ? xml.errorString() : QStringLiteral("the root element is not <Window>");
        error = QStringLiteral("%1: %2").arg(path, error);
        return false;
    }
    if (!ReadElement(xml, root, error) || xml.hasError()) {
        // A parse error gets its text and line here; a nesting error already carries both from
        // ReadElement.
        if (xml.hasError())
            error = QStringLiteral("%1 (line %2)").arg(xml.errorString()).arg(xml.lineNumber());
        error = QStringLiteral("%1: %2").arg(path, error);
        return false;
    }
    return true;
}

// ---- widgets of the layouts ----

namespace {

// Tree items are not QObjects and have no object name, so the skin name is kept as item data under
// this role, and the glyph name under the next.
constexpr int kNameRole = Qt::UserRole + 1;
constexpr int kIconRole = Qt::UserRole + 2;

// A missing or unreadable colour falls back to def, which is itself an invalid colour unless the
// caller passes one.
QColor ColorAttr(const SkinElement& e, const QString& key, const QColor& def = {})
{
    const QColor c(e.Attr(key));
    return c.isValid() ? c : def;
}

// "l,t,r,b" or one number for all four sides.
QMargins MarginsAttr(const SkinElement& e, const QString& key)
{
    // "6" gives 6 on all sides and "4,2,4,2" sets them one by one. Empty parts are dropped, so
    // "4,,4,2" counts as three and, like any other count, gives zero margins. A part that is no
    // number counts as 0.
    const QStringList parts = e.Attr(key).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() == 1) {
        const int m = parts[0].trimmed().toInt();
        return {m, m, m, m};
    }
    if (parts.size() != 4)
        return {};
    return {parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt(),
            parts[3].trimmed().toInt()};
}

// Starts from the font the widget already has, so missing attributes change nothing. Bold can be
// switched on here but not off.
void ApplyFont(QWidget* w, const SkinElement& e)
{
    QFont f = w->font();
    if (const int px = e.IntAttr(QStringLiteral("fontsize"), 0); px > 0)
        f.setPixelSize(px);
    if (e.Attr(QStringLiteral("bold")) == QLatin1String("true"))
        f.setBold(true);
    w->setFont(f);
}

// A given size is fixed in that direction; zero, negative or missing leaves it to the layout.
void ApplySize(QWidget* w, const SkinElement& e)
{
    if (const int width = e.IntAttr(QStringLiteral("width"), 0); width > 0)
        w->setFixedWidth(width);
    if (const int height = e.IntAttr(QStringLiteral("height"), 0); height > 0)
        w->setFixedHeight(height);
}

// Draws a line icon of the skin.
class CNavGlyph : public QWidget {
public:
    CNavGlyph(QString glyph, QColor color, QWidget* parent)
        : QWidget(parent), m_glyph(std::move(glyph)), m_color(std::move(color))
    {
    }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Two pixels stay free on each side, so the default 40-pixel widget holds a 36-pixel icon.
        PaintNavGlyph(p, m_glyph, QRectF(rect()).adjusted(2, 2, -2, -2), m_color);
    }

private:
    QString m_glyph;
    QColor m_color;
};

// A top-bar button: a line icon over its caption. The caption may be rich text (the
// cart badge), whose pictures are files of the skin folder.
class CNavButton : public QAbstractButton {
public:
    // skinFolder must end in a slash, as NavSkinFolder returns it. Resolving a relative URL drops
    // whatever follows the last slash of the base, which would otherwise be the folder itself.
    CNavButton(QString glyph, QColor textColor, const QString& skinFolder, QWidget* parent)
        : QAbstractButton(parent), m_glyph(std::move(glyph)), m_textColor(std::move(textColor)),
          m_skinUrl(QUrl::fromLocalFile(skinFolder))
    {
        setCursor(Qt::PointingHandCursor);
        // A click must not take the keyboard focus from the widget that has it.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override
    {
        QTextDocument doc;
        Fill(doc);
        const int textWidth = static_cast<int>(std::ceil(doc.idealWidth()));
        // The caption gets 14 pixels of extra width but never less than 60 in all: 80 wide gives
        // 94, 40 wide gives 60. The taller height makes room for the icon row.
        return {std::max(60, textWidth + 14), m_glyph.isEmpty() ? 34 : 66};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        // A translucent white plate marks the hovered button, and a denser one the pressed button.
        if (isDown() || underMouse()) {
            p.setPen(QPen(QColor(255, 255, 255, 90), 1));
            p.setBrush(QColor(255, 255, 255, isDown() ? 70 : 38));
            p.drawRoundedRect(r, 5, 5);
        }
        QTextDocument doc;
        Fill(doc);
        const QSizeF textSize = doc.size();
        qreal textTop = (height() - textSize.height()) / 2;
        if (!m_glyph.isEmpty()) {
            const qreal side = 26;
            // Icon, a gap of 2 and caption are centred as one block. With height 66 and a caption
            // 16 high the block is 44, the icon starts at 11 and the caption at 39.
            const qreal block = side + 2 + textSize.height();
            const qreal top = (height() - block) / 2;
            PaintNavGlyph(p, m_glyph, QRectF((width() - side) / 2, top, side, side), m_textColor);
            textTop = top + side + 2;
        }
        // The document layout draws from the origin, so the painter is moved to the caption's
        // place. PaintNavGlyph has restored its own transform by now.
        p.translate((width() - textSize.width()) / 2, textTop);
        QAbstractTextDocumentLayout::PaintContext ctx;
        // Applies where the markup names no colour; the count in the cart badge keeps its red.
        ctx.palette.setColor(QPalette::Text, m_textColor);
        doc.documentLayout()->draw(&p, ctx);
    }

    // The plate depends on underMouse(), so the button must be repainted when the pointer enters,
    // and again when it leaves.
    void enterEvent(QEnterEvent* event) override
    {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    // Used for measuring and for painting, so that the size hint matches what is drawn. The zero
    // margin leaves all padding to those two methods.
    void Fill(QTextDocument& doc) const
    {
        doc.setDefaultFont(font());
        doc.setDocumentMargin(0);
        doc.setBaseUrl(m_skinUrl);
        if (Qt::mightBeRichText(text()))
            doc.setHtml(text());
        else
            doc.setPlainText(text());
    }

    QString m_glyph;
    QColor m_textColor;
    QUrl m_skinUrl;
};

// Defaults of the tree's appearance; BuildTree replaces those the skin sets. group and group2 are
// the top and bottom of the group bar's gradient. accent colours leaf icons and the selection
// stripe, and a darker shade of it the selected text.
struct TreeLook {
    int groupHeight = 36;
    int itemHeight = 30;
    QColor text{0x1F, 0x35, 0x50};
    QColor group{0x3C, 0x78, 0xB4};
    QColor group2{0x2B, 0x5F, 0x94};
    QColor groupText{Qt::white};
    QColor hot{0xD6, 0xE6, 0xF7};
    QColor selected{0xBF, 0xD7, 0xF2};
    QColor accent{0x2B, 0x6C, 0xB0};
};

// Paints the accordion: group rows as bars with an open/closed chevron, leaves as rows
// with a bullet, indented by depth.
class CNavTreeDelegate : public QStyledItemDelegate {
public:
    // The tree becomes the parent and so owns the delegate. It is also kept as a pointer because
    // the open state of a row belongs to the view, not to the model.
    CNavTreeDelegate(TreeLook look, QTreeWidget* tree) : QStyledItemDelegate(tree), m_look(std::move(look)), m_tree(tree)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // A row is a group if it has children, whatever its depth. paint and OnTreeNotify decide
        // the same way, and the three must agree.
        const bool group = index.model()->hasChildren(index);
        return {120, group ? m_look.groupHeight : m_look.itemHeight};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The painter is shared by the rows of the view, so pen, font and hints are put back at
        // the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        int depth = 0;
        // Top-level rows have depth 0. The view's own indentation is zero, so the offsets below
        // are all the indenting there is.
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            ++depth;
        const QRect r = option.rect;
        const bool hover = option.state & QStyle::State_MouseOver;
        const QString text = index.data(Qt::DisplayRole).toString();
        const QString glyph = index.data(kIconRole).toString();
        QFont f = option.font;
        if (index.model()->hasChildren(index)) {
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, hover ? m_look.group.lighter(112) : m_look.group);
            g.setColorAt(1, hover ? m_look.group2.lighter(112) : m_look.group2);
            p->fillRect(r, g);
            p->setPen(m_look.group2.darker(125));
            p->drawLine(r.bottomLeft(), r.bottomRight());
            p->setPen(QColor(255, 255, 255, 50));
            p->drawLine(r.topLeft(), r.topRight());
            const int left = r.left() + 12 + depth * 14;
            // A group without an icon passes an empty name, which draws nothing, and its caption
            // keeps the same place.
            PaintNavGlyph(*p, glyph, QRectF(left, r.center().y() - 9.5, 19, 19), m_look.groupText);
            f.setBold(true);
            p->setFont(f);
            p->setPen(m_look.groupText);
            // The width stops short of the chevron. In a row 200 wide at depth 0 the text runs
            // from 40 to 176, and the open chevron begins at 176.5.
            p->drawText(QRect(left + 28, r.top(), r.width() - left - 52, r.height()),
                        Qt::AlignVCenter | Qt::AlignLeft, text);
            // Chevron: down when open, right when closed.
            const bool open = m_tree->isExpanded(index);
            const QPointF c(r.right() - 18, r.center().y());
            QPainterPath chevron;
            if (open) {
                chevron.moveTo(c + QPointF(-4.5, -2));
                chevron.lineTo(c + QPointF(0, 2.5));
                chevron.lineTo(c + QPointF(4.5, -2));
            } else {
                chevron.moveTo(c + QPointF(-2, -4.5));
                chevron.lineTo(c + QPointF(2.5, 0));
                chevron.lineTo(c + QPointF(-2, 4.5));
            }
            p->setPen(QPen(m_look.groupText, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p->setBrush(Qt::NoBrush);
            p->drawPath(chevron);
        } else {
            const bool selected = option.state & QStyle::State_Selected;
            // Selection wins over hover, so the current row keeps its colour under the pointer.
            if (selected)
                p->fillRect(r, m_look.selected);
            else if (hover)
                p->fillRect(r, m_look.hot);
            // Painted after the background, which would otherwise cover the stripe.
            if (selected)
                p->fillRect(QRect(r.left(), r.top(), 3, r.height()), m_look.accent);
            p->setPen(QColor(0, 0, 0, 18));
            p->drawLine(r.bottomLeft() + QPoint(20, 0), r.bottomRight());
            const int left = r.left() + 22 + depth * 12;
            // Leaves without an icon get the bullet.
            PaintNavGlyph(*p, glyph.isEmpty() ? QStringLiteral("dot") : glyph,
                          QRectF(left, r.center().y() - 7, 14, 14), m_look.accent);
            f.setBold(selected);
            p->setFont(f);
            p->setPen(selected ? m_look.accent.darker(130) : m_look.text);
            // Leaves 4 pixels free on the right: at depth 1 in a row 200 wide the text runs from
            // 56 to 196.
            p->drawText(QRect(left + 22, r.top(), r.width() - left - 26, r.height()),
                        Qt::AlignVCenter | Qt::AlignLeft, text);
        }
        p->restore();
    }

private:
    TreeLook m_look;
    QTreeWidget* m_tree;
};

// Visits items in display order, parents before their children, and closed groups too. fn must not
// delete items, because the walk goes on to use the item after fn returns.
void ForEachNode(QTreeWidget* tree, const std::function<void(QTreeWidgetItem*)>& fn)
{
    // A std::function rather than auto, since the lambda has to call itself by name.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        fn(item);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
}

} // namespace

// ---- the window ----

CXMLWnd::CXMLWnd(const QString& skinFile, QObject* owner, QWidget* parent)
    : QWidget(parent), m_skinFile(skinFile), m_skinFolder(NavSkinFolder()), m_pOwner(owner)
{
    setObjectName(QStringLiteral("DUIWnd"));
    SkinElement root;
    // On failure the window stays without controls. The details go to m_loadError and the debug
    // output, while the user sees a general message.
    if (!LoadSkinLayout(m_skinFolder + m_skinFile, root, m_loadError)) {
        OutputDebugText(QStringLiteral("skin: %1\r\n").arg(m_loadError));
        ReportSkinError();
        return;
    }
    Build(root);
    m_loaded = true;
}

CXMLWnd::~CXMLWnd() = default;

void CXMLWnd::ReportSkinError()
{
    // Lets RequireBranchCombo skip a second message box for the same window.
    m_errorShown = true;
    ShowMessageBox(QStringLiteral("皮肤文件错误"), QStringLiteral("错误"), MB_OK | MB_ICONERROR);
}

// The object name is what findChild and the top-bar handler use later. Unnamed controls are
// skipped, and a name used twice is listed twice. A layout comes after its children in the list,
// because it is remembered once they are built.
void CXMLWnd::Remember(QWidget* control, const SkinElement& e)
{
    const QString name = e.Attr(QStringLiteral("name"));
    if (name.isEmpty())
        return;
    control->setObjectName(name);
    m_names << name;
}

void CXMLWnd::Build(const SkinElement& root)
{
    m_bkColor = ColorAttr(root, QStringLiteral("bkcolor"), QColor(0xEE, 0xF3, 0xFA));
    // Without a second colour both ends of the gradient are equal and the background is plain.
    m_bkColor2 = ColorAttr(root, QStringLiteral("bkcolor2"), m_bkColor);
    const QString textColor = root.Attr(QStringLiteral("textcolor"), QStringLiteral("#1F3550"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(MarginsAttr(root, QStringLiteral("padding")));
    layout->setSpacing(0);
    // Equal stretch lets the root's children share the height.
    for (const SkinElement& child : root.children)
        layout->addWidget(BuildElement(child, textColor), 1);
    // Unlike the fixed heights of inner elements, the root's height is a lower limit.
    if (const int height = root.IntAttr(QStringLiteral("height"), 0); height > 0)
        setMinimumHeight(height);
}

// Creates the widget for one element and, for layouts, its children. The text colour passes down:
// an element's own textcolor wins and becomes the inherited one for its children. A tree ignores
// the inherited colour and uses its own attributes or defaults.
QWidget* CXMLWnd::BuildElement(const SkinElement& e, const QString& inherited)
{
    const QString textColor = e.Attr(QStringLiteral("textcolor"), inherited);
    const QString text = e.Attr(QStringLiteral("text"));
    const QString icon = e.Attr(QStringLiteral("icon"));
    QWidget* w = nullptr;

    if (e.cls == QLatin1String("HorizontalLayout") || e.cls == QLatin1String("VerticalLayout")) {
        w = new QWidget(this);
        QBoxLayout* box = e.cls == QLatin1String("HorizontalLayout") ? static_cast<QBoxLayout*>(new QHBoxLayout(w))
                                                                    : new QVBoxLayout(w);
        box->setContentsMargins(MarginsAttr(e, QStringLiteral("padding")));
        box->setSpacing(e.IntAttr(QStringLiteral("spacing"), 0));
        for (const SkinElement& child : e.children) {
            // The child is created with this window as parent; adding it to the box moves it under
            // the layout's widget. Lookups still find it, because findChild searches all levels.
            QWidget* cw = BuildElement(child, textColor);
            // A Control without a size takes the spare room.
            const bool spacer = child.cls == QLatin1String("Control") && child.Attr(QStringLiteral("width")).isEmpty()
                                && child.Attr(QStringLiteral("height")).isEmpty();
            // An explicit stretch wins over the spacer rule. In a row of Label, unsized Control
            // and Button, the Control takes the slack and pushes the button to the far end.
            box->addWidget(cw, child.IntAttr(QStringLiteral("stretch"), spacer ? 1 : 0));
        }
    } else if (e.cls == QLatin1String("Label")) {
        if (!icon.isEmpty()) {
            // With an icon the element is no QLabel: its text is ignored, and SetControlText and
            // ControlText have no effect on it.
            w = new CNavGlyph(icon, QColor(textColor), this);
        } else {
            auto* label = new QLabel(text, this);
            // Names and branch texts are shown as typed, never as markup.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignVCenter
                                | (e.Attr(QStringLiteral("align")) == QLatin1String("right") ? Qt::AlignRight
                                   : e.Attr(QStringLiteral("align")) == QLatin1String("center")
                                       ? Qt::AlignHCenter
                                       : Qt::AlignLeft));
            label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(textColor));
            w = label;
        }
    } else if (e.cls == QLatin1String("Button")) {
        auto* button = new CNavButton(icon, QColor(textColor), m_skinFolder, this);
        button->setText(text);
        button->setToolTip(e.Attr(QStringLiteral("tooltip")));
        // The button is passed along because its object name, set later by Remember, selects the
        // command at click time.
        connect(button, &QAbstractButton::clicked, this, [this, button] { Notify({QStringLiteral("click"), button}); });
        w = button;
    } else if (e.cls == QLatin1String("Combo")) {
        auto* combo = new QComboBox(this);
        combo->setFocusPolicy(Qt::ClickFocus);
        // A palette, not a style sheet, so that the style still draws the drop-down arrow.
        QPalette pal = combo->palette();
        pal.setColor(QPalette::Button, Qt::white);
        pal.setColor(QPalette::Base, Qt::white);
        pal.setColor(QPalette::ButtonText, QColor(0x1F, 0x35, 0x50));
        pal.setColor(QPalette::Text, QColor(0x1F, 0x35, 0x50));
        combo->setPalette(pal);
        // Only a choice of the user is a branch switch; filling the list is not.
        connect(combo, &QComboBox::activated, this, [this, combo] { Notify({QStringLiteral("itemselect"), combo}); });
        w = combo;
    } else if (e.cls == QLatin1String("Tree")) {
        w = BuildTree(e);
    } else {
        // Only Control arrives here, since ReadElement rejects unknown classes and tree nodes
        // outside a tree.
        w = new QWidget(this);
    }

    ApplyFont(w, e);
    ApplySize(w, e);
    if (e.cls != QLatin1String("Tree")) // the tree is named before its nodes
        Remember(w, e);
    return w;
}

QWidget* CXMLWnd::BuildTree(const SkinElement& e)
{
    TreeLook look;
    // The current value is passed as the default, so an attribute the skin omits keeps the
    // TreeLook value.
    look.groupHeight = e.IntAttr(QStringLiteral("groupheight"), look.groupHeight);
    look.itemHeight = e.IntAttr(QStringLiteral("itemheight"), look.itemHeight);
    look.text = ColorAttr(e, QStringLiteral("textcolor"), look.text);
    look.group = ColorAttr(e, QStringLiteral("groupcolor"), look.group);
    look.group2 = ColorAttr(e, QStringLiteral("groupcolor2"), look.group2);
    look.groupText = ColorAttr(e, QStringLiteral("grouptextcolor"), look.groupText);
    look.hot = ColorAttr(e, QStringLiteral("hotcolor"), look.hot);
    look.selected = ColorAttr(e, QStringLiteral("selcolor"), look.selected);
    look.accent = ColorAttr(e, QStringLiteral("accentcolor"), look.accent);

    auto* tree = new QTreeWidget(this);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setRootIsDecorated(false);
    // CNavTreeDelegate indents by depth itself; an indentation here would be added to it.
    tree->setIndentation(0);
    tree->setItemsExpandable(false); // groups open and close by the accordion only
    tree->setExpandsOnDoubleClick(false);
    // Groups and leaves differ in height; with uniform heights the view would use one height for
    // both.
    tree->setUniformRowHeights(false);
    tree->setAnimated(false);
    tree->setFocusPolicy(Qt::NoFocus);
    tree->setMouseTracking(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setFrameShape(QFrame::NoFrame);
    tree->setItemDelegate(new CNavTreeDelegate(look, tree));
    tree->setStyleSheet(QStringLiteral("QTreeWidget { background: %1; border: none; }")
                            .arg(ColorAttr(e, QStringLiteral("bkcolor"), QColor(0xEE, 0xF3, 0xFA)).name()));
    tree->viewport()->setCursor(Qt::PointingHandCursor);
    Remember(tree, e);
    AddTreeNodes(tree, e, nullptr);
    // A node is no widget, so the control stays null and the item travels in the message instead.
    connect(tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { Notify({QStringLiteral("itemclick"), nullptr, item}); });
    return tree;
}

// A null parentItem makes top-level items. The constructor attaches each item to its parent or to
// the tree, which owns it from then on.
void CXMLWnd::AddTreeNodes(QTreeWidget* tree, const SkinElement& parent, QTreeWidgetItem* parentItem)
{
    for (const SkinElement& e : parent.children) {
        auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(tree);
        item->setText(0, e.Attr(QStringLiteral("text")));
        item->setData(0, kIconRole, e.Attr(QStringLiteral("icon")));
        const QString name = e.Attr(QStringLiteral("name"));
        item->setData(0, kNameRole, name);
        // Clicking a group therefore does not take the selection from the chosen leaf.
        if (!e.children.empty())
            item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
        // Node names join the same list as the controls, though nodes are found through FindNode
        // and not by object name.
        if (!name.isEmpty())
            m_names << name;
        AddTreeNodes(tree, e, item);
    }
}

void CXMLWnd::paintEvent(QPaintEvent*)
{
    // Build sets a valid colour, so an invalid one means that no layout was built and there is
    // nothing to paint.
    if (!m_bkColor.isValid())
        return;
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, m_bkColor);
    g.setColorAt(1, m_bkColor2);
    p.fillRect(rect(), g);
}

void CXMLWnd::Notify(const NavNotify& msg)
{
    if (m_skinFile == kLeftTreeFile)
        OnTreeNotify(msg);
    else if (m_skinFile == kTopBarFile)
        OnTopBarNotify(msg);
}

void CXMLWnd::OnTreeNotify(const NavNotify& msg)
{
    if (msg.type != QLatin1String("itemclick") || !msg.node)
        return;
    // Groups open in place and post nothing; leaves fall through to the command. A leaf whose name
    // is empty or not in the table posts nothing either.
    if (msg.node->childCount() > 0) {
        // One group open at a time; the clicked one stays open.
        ForEachNode(msg.node->treeWidget(), [&](QTreeWidgetItem* item) {
            if (item->childCount() > 0)
                item->setExpanded(item == msg.node);
        });
        return;
    }
    PostNavCommand(msg.node->data(0, kNameRole).toString());
}

void CXMLWnd::OnTopBarNotify(const NavNotify& msg)
{
    OutputDebugText(msg.type + QStringLiteral("==msgtype\r\n"));
    if (!msg.control)
        return;
    if (msg.type == QLatin1String("click")) {
        if (auto* button = qobject_cast<QAbstractButton*>(msg.control)) {
            const QString shown = QStringLiteral("显示工具栏");
            const QString hidden = QStringLiteral("隐藏工具栏");
            // A caption that holds either toolbar text is switched to the other before the command
            // is posted; other captions stay as they are. The else matters: a second unconditional
            // replacement would turn the new text back.
            QString text = button->text();
            if (text.contains(shown))
                text.replace(shown, hidden);
            else if (text.contains(hidden))
                text.replace(hidden, shown);
            button->setText(text);
        }
        PostNavCommand(msg.control->objectName());
    } else if (msg.type == QLatin1String("itemselect") && msg.control->objectName() == QLatin1String("libcomb")) {
        // The branch switch bypasses the command table: it posts a fixed code with the index of
        // the chosen row as argument.
        if (auto* combo = qobject_cast<QComboBox*>(msg.control))
            PostUm(m_pOwner.data(), UM_NAV_COMMAND, kNavBranchSelect, combo->currentIndex());
    }
}

void CXMLWnd::ExpandFirstNode()
{
    QTreeWidget* tree = Tree();
    if (!tree)
        return;
    // Null for an empty tree, and then the walk visits nothing. If the first item is a leaf, all
    // groups end up closed.
    QTreeWidgetItem* first = tree->topLevelItem(0);
    ForEachNode(tree, [&](QTreeWidgetItem* item) {
        if (item->childCount() > 0)
            item->setExpanded(item == first);
    });
}

QTreeWidgetItem* CXMLWnd::FindNode(const QString& name) const
{
    // Unnamed nodes store an empty name, so an empty search would return the first of them.
    if (name.isEmpty())
        return nullptr;
    QTreeWidgetItem* found = nullptr;
    for (QTreeWidget* tree : findChildren<QTreeWidget*>()) {
        ForEachNode(tree, [&](QTreeWidgetItem* item) {
            // The walk cannot be stopped early; the test on found keeps the first match when a
            // name occurs twice.
            if (!found && item->data(0, kNameRole).toString() == name)
                found = item;
        });
    }
    return found;
}

// Tree nodes are searched first, so a node hides a widget of the same name. An unknown name, or a
// control of another kind, is ignored without a message.
void CXMLWnd::SetControlText(const QString& name, const QString& text)
{
    if (QTreeWidgetItem* node = FindNode(name)) {
        node->setText(0, text);
        return;
    }
    // An empty name is stopped here, because findChild without a name can match any child.
    QWidget* w = name.isEmpty() ? nullptr : findChild<QWidget*>(name);
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable())
        combo->setEditText(text);
}

// Searches in the same order as SetControlText. A rich caption comes back as its markup, and a
// combo box gives its current text whether or not it is editable. The result is empty if nothing
// fits.
QString CXMLWnd::ControlText(const QString& name) const
{
    if (QTreeWidgetItem* node = FindNode(name))
        return node->text(0);
    QWidget* w = name.isEmpty() ? nullptr : findChild<QWidget*>(name);
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    return {};
}

// memAdd, for example, posts code 806 with argument 1.
void CXMLWnd::PostNavCommand(const QString& name) const
{
    if (const auto command = FindNavCommand(name))
        PostUm(m_pOwner.data(), UM_NAV_COMMAND, static_cast<quintptr>(command->code), command->argument);
}

// The name must match the one OnTopBarNotify tests. The result is null if the skin has no combo
// box of that name.
QComboBox* CXMLWnd::BranchCombo() const { return findChild<QComboBox*>(QStringLiteral("libcomb")); }

// Reports a missing combo box at most once per window, and not at all if loading already failed
// with a message. It can still return null, so callers must check.
QComboBox* CXMLWnd::RequireBranchCombo()
{
    QComboBox* combo = BranchCombo();
    if (!combo && !m_errorShown)
        ReportSkinError();
    return combo;
}

// Looks for one tree by its fixed name, while FindNode searches every tree in the window.
QTreeWidget* CXMLWnd::Tree() const { return findChild<QTreeWidget*>(QStringLiteral("treePlaylist")); }

// Names of controls and tree nodes together, in the order in which they were recorded during the
// build.
QStringList CXMLWnd::ControlNames() const { return m_names; }
