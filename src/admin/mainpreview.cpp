/*
 * Builds a page of nine coloured tiles and fills each with two numbers counted on a worker thread.
 * The page's constructor creates the tiles and queues StartLoad, whose worker posts one
 * UM_LOAD_DONE per tile; event() passes it to OnLoadDone, which hands the numbers to the tile, and
 * the tile repaints. A click travels the other way: OnTileClicked turns the tile's userData into a
 * command and posts it to navTarget_. The tile number, 1 to 9, ties this together: it indexes the
 * HomeTiles() table less one and tileTable_ directly.
 */
#include "admin/mainpreview.h"

#include "admin/adminservice.h"
#include "data/appcache.h"
#include "data/cfgini.h"
#include "data/records/records_org.h"
#include "platform/worker.h"
#include "shell/session.h"

#include <QEnterEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kTileWidth = 250;
constexpr int kTileHeight = 150;
constexpr int kTileGap = 14;
constexpr int kMargin = 24;
constexpr int kCaptionHeight = 48; // the caption's line plus its extra height of 10
constexpr QRgb kCaptionColour = qRgb(70, 130, 180);

QString Wide(const char16_t* text)
{
    return QString::fromUtf16(text);
}

} // namespace

const std::array<HomeTileLook, kHomeTileCount>& HomeTiles()
{
    // The order of the rows is the tile number, so inserting a row renumbers the tiles behind it.
    // Each format needs two "%d" and two lines split by \r\n, because FormatHomeTileText and
    // HomeTileLabels search for exactly these.
    static const std::array<HomeTileLook, kHomeTileCount> tiles{{
        {u"图书信息", qRgb(70, 130, 180), u"藏书", 1, 800, u"\r\n馆内藏书总数 %d\r\n无重复本数 %d"},
        {u"图书借阅", qRgb(0, 128, 128), u"借书", 1, 801, u"\r\n今日借书人数 %d\r\n借书本数 %d"},
        {u"图书归还", qRgb(220, 20, 60), u"还书", 1, 802, u"\r\n今日还书人数 %d\r\n还书本数 %d"},
        {u"书卡办理", qRgb(255, 20, 147), u"书卡", 1, 806, u"\r\n现有正常书卡 %d\r\n今日新开 %d"},
        {u"书卡过期", qRgb(218, 165, 32), u"过期", 1, 2, u"\r\n已过期书卡 %d\r\n即将过期书卡 %d"},
        {u"报班咨询", qRgb(30, 144, 255), u"咨询", 2, 1100, u"\r\n今日咨询 %d\r\n促成试听 %d"},
        {u"报班", qRgb(255, 140, 0), u"报班", 2, 1120, u"\r\n今日报班 %d\r\n学费 %d"},
        {u"预存", qRgb(105, 105, 105), u"预存", 2, 808, u"\r\n今日充值 %d\r\n金额 %d"},
        {u"今日生日", qRgb(178, 34, 34), u"生日", 2, 3, u"\r\n今日生日 %d\r\n即将过生日 %d"},
    }};
    return tiles;
}

QString FormatHomeTileText(int tile, int first, int second)
{
    if (tile < 1 || tile > kHomeTileCount)
        return {};
    QString text = Wide(HomeTiles()[tile - 1].format);
    const int at1 = text.indexOf(QLatin1String("%d"));
    text.replace(at1, 2, QString::number(first));
    // The search goes on from where the first number now stands; its digits hold no "%d", so the
    // next match is the second place. For tile 1 with 1200 and 900 the two lines end in 1200 and
    // 900.
    const int at2 = text.indexOf(QLatin1String("%d"), at1);
    text.replace(at2, 2, QString::number(second));
    return text;
}

std::array<QString, 2> HomeTileLabels(int tile)
{
    if (tile < 1 || tile > kHomeTileCount)
        return {};
    // Each format starts with a line break, so splitting yields an empty first piece;
    // SkipEmptyParts drops it, which keeps the first caption at index 0. Tile 1 gives 馆内藏书总数 and
    // 无重复本数.
    const QStringList lines =
        Wide(HomeTiles()[tile - 1].format).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    std::array<QString, 2> labels;
    for (int i = 0; i < 2 && i < lines.size(); ++i)
        labels[static_cast<size_t>(i)] = QString(lines[i]).remove(QStringLiteral(" %d")).trimmed();
    return labels;
}

HomeNavCommand HomeTileCommand(int userData)
{
    // Tile 1's 800 gives {800, 0}; tile 5's 2 gives {818, 1} and tile 9's 3 gives {818, 2}.
    if (userData > 10)
        return {userData, 0};
    return {kSearchWarningCommand, userData - 1};
}

QString HomeCaption(const BranchRec* branch)
{
    if (!branch)
        return {};
    return QStringLiteral("%1 数据概况").arg(branch->lb_strShortName);
}

qintptr PackHomeCounts(int first, int second)
{
    // Both numbers are masked before they are joined, so a negative second number cannot spill
    // into the first's half. 3 and 5 give 0x00030005; 70000 keeps only 4464, which is why the full
    // numbers travel beside it.
    const quint32 packed = (static_cast<quint32>(first & 0xFFFF) << 16) | static_cast<quint32>(second & 0xFFFF);
    return static_cast<qintptr>(packed);
}

void UnpackHomeCounts(qintptr lParam, int& first, int& second)
{
    const auto packed = static_cast<quint32>(lParam);
    // A first number of 40000 comes back as -25536, a second of 40000 comes back unchanged, and a
    // second of -1 comes back as 65535.
    first = static_cast<qint16>(static_cast<quint16>(packed >> 16));
    second = static_cast<quint16>(packed & 0xFFFF);
}

void LoadHomeCountsThread(WindowHandle page, int branchId, int memDays, int birthDays)
{
    bool pageGone = false;
    const auto post = [&](int tile, int first, int second) {
        // A page that has gone stops the counting: nobody would see the rest.
        pageGone = !PostUm(page, UM_LOAD_DONE, static_cast<quintptr>(tile), PackHomeCounts(first, second),
                           HomeCounts{first, second});
        return !pageGone;
    };
    const int rc = CAdminService().LoadHomeCounts(branchId, memDays, birthDays, kHomeTileCount, post);
    // Only a failed count sends tile 0; after a full one the page takes tile 9's message as the
    // end.
    if (rc != 0 && !pageGone)
        PostUm(page, UM_LOAD_DONE, 0, 0);
}

// ---- CHomeTile ----

CHomeTile::CHomeTile(int tile, QWidget* parent) : QAbstractButton(parent), tile_(tile)
{
    const HomeTileLook& look = HomeTiles()[static_cast<size_t>(tile - 1)];
    setObjectName(QStringLiteral("homeTile%1").arg(tile));
    setText(Wide(look.name));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(Wide(look.name));
    resize(sizeHint());
}

int CHomeTile::UserData() const
{
    return HomeTiles()[static_cast<size_t>(tile_ - 1)].userData;
}

void CHomeTile::SetCounts(int first, int second)
{
    first_ = first;
    second_ = second;
    // From here on paintEvent shows numbers instead of dashes, so a counted 0 can be told from a
    // count that has not arrived.
    hasCounts_ = true;
    text_ = FormatHomeTileText(tile_, first, second);
    update();
}

QSize CHomeTile::sizeHint() const
{
    return {kTileWidth, kTileHeight};
}

void CHomeTile::enterEvent(QEnterEvent* e)
{
    hover_ = true;
    update();
    QAbstractButton::enterEvent(e);
}

void CHomeTile::leaveEvent(QEvent* e)
{
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void CHomeTile::paintEvent(QPaintEvent*)
{
    const HomeTileLook& look = HomeTiles()[static_cast<size_t>(tile_ - 1)];
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QColor fill = QColor::fromRgb(look.colour);
    if (isDown())
        fill = fill.darker(115);
    else if (hover_)
        fill = fill.lighter(110);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    p.fillPath(shape, fill);
    // A soft sheen at the top, as the desk's tiles have.
    QLinearGradient sheen(box.topLeft(), box.bottomLeft());
    sheen.setColorAt(0, QColor(255, 255, 255, 34));
    sheen.setColorAt(0.55, QColor(255, 255, 255, 0));
    p.fillPath(shape, sheen);
    if (hasFocus()) {
        p.setPen(QPen(QColor(255, 255, 255, 200), 2));
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
    }

    const int pad = 14;
    // All text hangs on this rectangle. At 250 by 150 it runs from 14 to 235 across and 10 to 139
    // down: the big number takes 34 to 85, its caption 86 to 103, the hairline lies at 115 and the
    // bottom line fills 117 to 139.
    const QRect inner = rect().adjusted(pad, 10, -pad, -10);
    p.setPen(Qt::white);

    QFont titleFont = font();
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.drawText(inner, Qt::AlignLeft | Qt::AlignTop, Wide(look.name));

    // The header in a translucent pill at the top right.
    QFont headerFont = font();
    headerFont.setPixelSize(12);
    p.setFont(headerFont);
    const QString header = Wide(look.header);
    const int headerWidth = p.fontMetrics().horizontalAdvance(header) + 16;
    // QRect's right() is left plus width minus 1, so the + 1 makes the pill end exactly on the
    // inner edge: 40 wide, it spans 196 to 235.
    const QRect pill(inner.right() - headerWidth + 1, inner.top(), headerWidth, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, look.badgeGlyph == 2 ? 70 : 50));
    p.drawRoundedRect(pill, 10, 10);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, header);

    const std::array<QString, 2> labels = HomeTileLabels(tile_);
    // A fixed locale groups the digits the same way whatever the system's setting, 12345 as
    // 12,345; the text from FormatHomeTileText stays ungrouped.
    const QLocale locale(QLocale::Chinese, QLocale::China);
    const QString none = QStringLiteral("—");

    QFont bigFont = font();
    bigFont.setPixelSize(40);
    bigFont.setWeight(QFont::DemiBold);
    p.setFont(bigFont);
    const QRect bigRect(inner.left(), inner.top() + 24, inner.width(), 52);
    p.drawText(bigRect, Qt::AlignLeft | Qt::AlignVCenter, hasCounts_ ? locale.toString(first_) : none);

    QFont labelFont = font();
    labelFont.setPixelSize(12);
    p.setFont(labelFont);
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(QRect(inner.left(), bigRect.bottom() + 1, inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
               labels[0]);

    // The second number on the bottom line, behind a hairline.
    const int lineY = inner.bottom() - 24;
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    p.drawLine(inner.left(), lineY, inner.right(), lineY);
    const QRect bottom(inner.left(), lineY + 2, inner.width(), inner.bottom() - lineY - 1);
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, labels[1]);
    QFont secondFont = font();
    secondFont.setPixelSize(16);
    secondFont.setBold(true);
    p.setFont(secondFont);
    p.setPen(Qt::white);
    p.drawText(bottom, Qt::AlignRight | Qt::AlignVCenter, hasCounts_ ? locale.toString(second_) : none);
}

// ---- CHomeTilesCtrl ----

CHomeTilesCtrl::CHomeTilesCtrl(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("homeTiles"));
    // Qt then skips erasing the background, so paintEvent must cover the whole area itself, as its
    // fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CHomeTilesCtrl::SetCaption(const QString& caption)
{
    caption_ = caption;
    LayoutTiles();
    update();
}

void CHomeTilesCtrl::AddTile(CHomeTile* tile)
{
    // Only the pointer is kept; the tile must already be a child of this widget, because
    // LayoutTiles places it in this widget's coordinates. The order of calls is the order on
    // screen.
    tiles_.push_back(tile);
    LayoutTiles();
}

void CHomeTilesCtrl::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    LayoutTiles();
}

void CHomeTilesCtrl::LayoutTiles()
{
    // Rows from the left, as many tiles a row as the width takes (the vertical layout).
    const int top = kMargin + (caption_.isEmpty() ? 0 : kCaptionHeight);
    // n tiles need only n - 1 gaps, so one gap is added before dividing. A width of 1100 gives
    // 1066 / 264 = 4 columns. The floor of 1 keeps narrow widths from dividing by zero below.
    const int columns = std::max(1, (width() - 2 * kMargin + kTileGap) / (kTileWidth + kTileGap));
    for (size_t i = 0; i < tiles_.size(); ++i) {
        const int row = static_cast<int>(i) / columns;
        const int column = static_cast<int>(i) % columns;
        tiles_[i]->setGeometry(kMargin + column * (kTileWidth + kTileGap), top + row * (kTileHeight + kTileGap),
                               kTileWidth, kTileHeight);
    }
}

void CHomeTilesCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // A faint dotted pattern over white stands for the background picture.
    p.setPen(QColor(135, 206, 235, 70));
    // Every second row starts 8 pixels further right: y 8 begins at x 8, y 24 at x 16.
    for (int y = 8; y < height(); y += 16)
        for (int x = ((y / 16) % 2) * 8 + 8; x < width(); x += 16)
            p.drawPoint(x, y);
    if (caption_.isEmpty())
        return;
    QFont captionFont = font();
    captionFont.setPixelSize(22);
    captionFont.setBold(true);
    p.setFont(captionFont);
    p.setPen(QColor::fromRgb(kCaptionColour));
    const QRect captionRect(kMargin, kMargin - 6, width() - 2 * kMargin, kCaptionHeight - 10);
    p.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter, caption_);
    p.setPen(QPen(QColor::fromRgb(kCaptionColour).lighter(150), 2));
    p.drawLine(kMargin, captionRect.bottom() + 4, kMargin + 48, captionRect.bottom() + 4);
}

// ---- CDlgMainPreview ----

CDlgMainPreview::CDlgMainPreview(QObject* navTarget, QWidget* parent) : QWidget(parent), navTarget_(navTarget)
{
    setObjectName(QStringLiteral("CDlgMainPreview"));
    setWindowTitle(QStringLiteral("首页"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(135, 206, 235));
    setPalette(pal);
    setAutoFillBackground(true);

    // Fixed at construction, so caption and counts both belong to the branch current at that
    // moment.
    branchId_ = Session().CurBranchId();
    tiles_ = new CHomeTilesCtrl(this); // owned by the page
    tiles_->setGeometry(rect());
    if (Session().HasCache()) {
        if (const BranchCache* branch = Session().Cache().GetCurBranch(); branch && branch->branch)
            tiles_->SetCaption(HomeCaption(branch->branch.get()));
    }
    for (int tile = 1; tile <= kHomeTileCount; ++tile) {
        auto* widget = new CHomeTile(tile, tiles_); // owned by the tiles area
        connect(widget, &QAbstractButton::clicked, this, [this, tile] { OnTileClicked(tile); });
        tiles_->AddTile(widget);
        tileTable_[static_cast<size_t>(tile)] = widget;
    }
    // The page shows first; the counting starts from the event loop.
    QTimer::singleShot(0, this, [this] { StartLoad(); });
}

CHomeTile* CDlgMainPreview::Tile(int tile) const
{
    if (tile < 1 || tile > kHomeTileCount)
        return nullptr;
    return tileTable_[static_cast<size_t>(tile)];
}

void CDlgMainPreview::StartLoad()
{
    // The worker gets a handle, not the page pointer, so the page may be closed while the count
    // runs; posting then fails and ends the count.
    const WindowHandle page = registration_.Handle();
    const int branchId = branchId_;
    // The cfg.ini thresholds are read here, so the worker only has its own copies.
    const int memDays = CfgWarningMemForReminders();
    const int birthDays = CfgWarningBirthForReminders();
    StartWorker([page, branchId, memDays, birthDays] { LoadHomeCountsThread(page, branchId, memDays, birthDays); });
}

bool CDlgMainPreview::event(QEvent* e)
{
    if (e->type() == UmEvent::EventType()) {
        const auto* um = static_cast<UmEvent*>(e);
        if (um->Msg() == UM_LOAD_DONE) {
            OnLoadDone(*um);
            return true;
        }
    }
    return QWidget::event(e);
}

void CDlgMainPreview::OnLoadDone(const UmEvent& um)
{
    const quintptr tile = um.WParam();
    if (tile == 0) {
        loadFinished_ = true;
        return;
    }
    // Guards the index into tileTable_; as the value is unsigned, a negative number sent by
    // mistake is huge and is dropped here too.
    if (tile > static_cast<quintptr>(kHomeTileCount))
        return;
    int first = 0;
    int second = 0;
    // The payload wins because it holds the full numbers: 70000 would be 4464 from lParam.
    if (const HomeCounts* counts = um.PayloadAs<HomeCounts>()) {
        first = counts->first;
        second = counts->second;
    } else {
        UnpackHomeCounts(um.LParam(), first, second);
    }
    tileTable_[tile]->SetCounts(first, second);
    // This counts on tile 9 being posted last.
    if (tile == static_cast<quintptr>(kHomeTileCount))
        loadFinished_ = true;
}

void CDlgMainPreview::OnTileClicked(int tile)
{
    // The QPointer turns null when the target is destroyed; a click then does nothing.
    if (!navTarget_)
        return;
    const HomeNavCommand cmd = HomeTileCommand(HomeTiles()[static_cast<size_t>(tile - 1)].userData);
    PostUm(navTarget_.data(), UM_NAV_COMMAND, static_cast<quintptr>(cmd.code), cmd.argument);
}

void CDlgMainPreview::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    tiles_->resize(e->size());
    repaint();
}

std::unique_ptr<QWidget> CreateHomePage(QObject* navTarget, QWidget* parent)
{
    // The caller owns the page even when a parent is given, so it must delete or release it before
    // the parent deletes its children.
    return std::make_unique<CDlgMainPreview>(navTarget, parent);
}
