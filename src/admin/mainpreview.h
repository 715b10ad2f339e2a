#pragma once
// The home page "首页": nine statistics tiles for the current branch, counted once on a
// worker thread; a click on a tile asks the main window to open the matching page.

#include "platform/messages.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

struct BranchRec;

// One tile as the page builds it.
struct HomeTileLook {
    const char16_t* name;    // the tile's title
    QRgb colour;             // background, text is white
    const char16_t* header;  // the short word in the corner
    int badgeGlyph;
    int userData;            // > 10: a command code; <= 10: reminders page + 1
    const char16_t* format;  // the text once counted: two %d
};

constexpr int kHomeTileCount = 9;
constexpr int kSearchWarningCommand = 818;

// Tiles 1 to 9 at index 0 to 8.
const std::array<HomeTileLook, kHomeTileCount>& HomeTiles();

// The tile's text for its two numbers; empty for a tile number outside 1 to 9.
QString FormatHomeTileText(int tile, int first, int second);
// The two captions of a tile's text (its lines without the numbers).
std::array<QString, 2> HomeTileLabels(int tile);

// What a click on a tile posts as UM_NAV_COMMAND (wParam = code, lParam = argument).
struct HomeNavCommand {
    int code = 0;
    int argument = 0;
};
HomeNavCommand HomeTileCommand(int userData);

// "%s 数据概况" of the branch's short name; empty without a branch.
QString HomeCaption(const BranchRec* branch);

// UM_LOAD_DONE lParam: the first number's low 16 bits high, the second's low 16 bits low.
qintptr PackHomeCounts(int first, int second);
// The first number as a signed 16-bit value, the second unsigned.
void UnpackHomeCounts(qintptr lParam, int& first, int& second);

// The payload of UM_LOAD_DONE: the full numbers, since amounts can pass 16 bits.
struct HomeCounts {
    int first = 0;
    int second = 0;
};

// The worker: counts tiles 1 to 9 for the branch on a store of its own and posts
// UM_LOAD_DONE (tile, packed numbers, HomeCounts) after each; (0, 0) when it stops early.
void LoadHomeCountsThread(WindowHandle page, int branchId, int memDays, int birthDays);

// One coloured tile: title, header, a big number with its caption and a second number.
class CHomeTile : public QAbstractButton {
    Q_OBJECT
public:
    CHomeTile(int tile, QWidget* parent);

    int TileNo() const { return tile_; }
    int UserData() const;
    // The tile's text: empty until the counts arrive, then as FormatHomeTileText.
    QString TileText() const { return text_; }
    bool HasCounts() const { return hasCounts_; }
    void SetCounts(int first, int second);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    int tile_;
    bool hasCounts_ = false;
    bool hover_ = false;
    int first_ = 0;
    int second_ = 0;
    QString text_;
};

// The area holding the tiles: the caption over a light fill, tiles flowing in rows.
class CHomeTilesCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CHomeTilesCtrl(QWidget* parent);

    void SetCaption(const QString& caption);
    QString Caption() const { return caption_; }
    void AddTile(CHomeTile* tile);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void LayoutTiles();

    QString caption_;
    std::vector<CHomeTile*> tiles_; // children of this widget
};

class CDlgMainPreview : public QWidget {
    Q_OBJECT
public:
    // navTarget receives the UM_NAV_COMMAND posts (the main window).
    CDlgMainPreview(QObject* navTarget, QWidget* parent);

    int BranchId() const { return branchId_; }
    // Index 1 to 9; null otherwise.
    CHomeTile* Tile(int tile) const;
    CHomeTilesCtrl* TilesCtrl() const { return tiles_; }
    // True once tile 9 has arrived or the worker has stopped early.
    bool LoadFinished() const { return loadFinished_; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void StartLoad();
    void OnLoadDone(const UmEvent& um);
    void OnTileClicked(int tile);

    QPointer<QObject> navTarget_;
    int branchId_ = 0;
    CHomeTilesCtrl* tiles_ = nullptr; // child
    std::array<CHomeTile*, kHomeTileCount + 1> tileTable_{}; // entry 0 stays empty
    bool loadFinished_ = false;
    WindowRegistration registration_{this};
};

// The home page tab (command 1420 "首页"); navTarget gets the tiles' UM_NAV_COMMAND posts.
std::unique_ptr<QWidget> CreateHomePage(QObject* navTarget, QWidget* parent);
