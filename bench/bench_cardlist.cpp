// The card list page filled from a cache of 50,000 cards, and filters typed into its grid's
// filter bar, each against a plain loop over the same cell texts. Run with
// QT_QPA_PLATFORM=offscreen (set here when empty).
#include "pairbench.h"

#include "data/appcache.h"
#include "members/cards/dlgbkcardmanage.h"
#include "ui/filterbargrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kCards = 50000;
constexpr int kBranch = 1;
constexpr int kPairs = 25;

const char16_t* const kFamily[] = {u"张", u"王", u"李", u"赵", u"刘", u"陈", u"杨", u"黄", u"周", u"吴"};
const char16_t* const kGiven[] = {u"伟", u"芳", u"娜", u"敏", u"静", u"丽", u"强", u"磊", u"洋", u"艳", u"勇", u"军"};
const char16_t* const kTypes[] = {u"月卡", u"年卡", u"次卡", u"儿童卡", u"赠送卡"};

// Replaces the global cache with one branch of kCards cards. It has to run before the page is
// made, since main expects the page to show the cards as soon as it has settled.
void FillCache()
{
    g_appCache = std::make_unique<AppCache>();
    g_appCache->companyId = 1;
    g_appCache->curBranchId = kBranch;
    auto branch = std::make_unique<BranchCache>(kBranch);
    for (int id = 1; id <= kCards; ++id) {
        auto c = std::make_unique<MemberCardRec>();
        c->uId = id;
        c->uLibId = kBranch;
        c->uCompId = 1;
        c->uMemId = id;
        // Five digits padded with zeros: card 7 is HY00007. The filter "hy0" thus finds cards 1 to
        // 9,999.
        c->strMemCId = QStringLiteral("HY%1").arg(id, 5, 10, QLatin1Char('0'));
        // The divisors 10 and 120 step the three characters like the digits of a counter, giving
        // 1,440 different names before they repeat. Card 1234 takes entries 4, 3 and 10: 刘敏勇.
        c->strMemName = QString::fromUtf16(kFamily[id % 10]) + QString::fromUtf16(kGiven[(id / 10) % 12]) +
                        QString::fromUtf16(kGiven[(id / 120) % 12]);
        c->uMemSex = static_cast<std::uint8_t>(id % 2);
        // Card 1 gets 13000007919. The product peaks at 395,950,000, below the modulus, so no two
        // cards share a number.
        c->strMemPhone = QStringLiteral("13%1").arg((id * 7919LL) % 1000000000LL, 9, 10, QLatin1Char('0'));
        c->strTpName = QString::fromUtf16(kTypes[id % 5]);
        c->uStatu = static_cast<std::uint8_t>(id % 7 == 0 ? kCardExpired : kCardNormal);
        c->uLeftTimes = id % 30;
        c->strAddDate = QStringLiteral("2024-01-01");
        c->strExpDate = QStringLiteral("2025-%1-15").arg(id % 12 + 1, 2, 10, QLatin1Char('0'));
        if (id % 3 == 0) // the others keep no block for their empty remark
            c->EditRare().strRemark = QStringLiteral("备注%1").arg(id % 97);
        branch->cards[id] = std::move(c);
    }
    g_appCache->branches[kBranch] = std::move(branch);
}

// Lets the page, its grid and view finish what a change started: inserts, layout, paint.
void Settle()
{
    // Posted events are delivered first, then whatever they set off is processed.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

volatile long g_sink = 0;

using pairbench::Die;

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is built, so the variable must be
    // set before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FillCache();

    CDlgBKCardManage page;
    page.resize(1200, 800);
    page.show();
    Settle();
    CFilterBarGridCtrl& grid = *page.Grid();
    // Asks both the grid and the header of its view, so rows that reached one but not the other
    // stop the run.
    if (grid.GetShownRowCount() != kCards || grid.View()->verticalHeader()->count() != kCards)
        Die("the page does not show its cards");
    std::printf("card list page with %d cards, shown %dx%d\n", kCards, page.width(), page.height());

    // Copied through the grid's own GetItemText before any filter is set, indexed by column and
    // then row, so the plain loop searches the same texts as the filter.
    std::vector<std::vector<QString>> texts(grid.GetColumnCount());
    for (int c = 0; c < grid.GetColumnCount(); ++c)
        for (int r = 0; r < kCards; ++r)
            texts[c].push_back(grid.GetItemText(r, c));

    // Ignores case, so "hy0" matches "HY0". An empty filter is contained in every text and counts
    // all 50,000 rows, which is what the cleared filter expects.
    auto containsLoop = [&texts](int column, const QString& filter) {
        long shown = 0;
        for (const QString& text : texts[column])
            shown += text.contains(filter, Qt::CaseInsensitive) ? 1 : 0;
        return shown;
    };
    // Each keystroke twice: until the grid knows its shown rows (the filter pass), and until
    // the page has laid out and painted them as well.
    double worstMedianMs = 0, worstFilterRatio = 0, worstShownRatio = 0;
    auto keystroke = [&](const char* name, int column, const QString& before, const QString& typed) {
        const long expected = containsLoop(column, typed);
        // Puts back the state before the keystroke: the column holds the earlier text and the
        // other columns are empty. Settling here keeps that repaint from being left over for the
        // keystroke's own Settle.
        auto reset = [&] {
            for (int c = 0; c < grid.GetColumnCount(); ++c)
                grid.SetFilterText(c, c == column ? before : QString());
            Settle();
        };
        // The count is read straight after the text is set, without an event loop pass, so the
        // filter must have taken effect by the time SetFilterText returns.
        auto type = [&] {
            grid.SetFilterText(column, typed); // into the bar's edit, as typed
            if (grid.GetShownRowCount() != expected)
                Die("the filter shows another number of rows than the loop");
        };
        // The raw side is the same loop in both measurements; the second adds Settle on the
        // program's side, so the difference between them is layout and painting.
        const pairbench::Figures filtered = pairbench::Run(
            std::string(name) + ", filtered", kPairs, [&] { g_sink = containsLoop(column, typed); }, type, reset);
        const pairbench::Figures shown = pairbench::Run(
            std::string(name) + ", painted", kPairs, [&] { g_sink = containsLoop(column, typed); },
            [&] {
                type();
                Settle();
            },
            reset);
        // Keeps the largest medians over all keystrokes; the time kept is that of the painted run,
        // the longer path.
        worstMedianMs = std::max(worstMedianMs, shown.programMedianMs);
        worstFilterRatio = std::max(worstFilterRatio, filtered.ratioMedian);
        worstShownRatio = std::max(worstShownRatio, shown.ratioMedian);
    };

    // The calls cover a filter typed into an empty column, one that narrows an earlier filter, and
    // one cleared so that all rows come back.
    keystroke("phone, first keystroke \"8\"", 4, QString(), QStringLiteral("8"));
    keystroke("phone, second keystroke \"88\"", 4, QStringLiteral("8"), QStringLiteral("88"));
    keystroke("phone, cleared again", 4, QStringLiteral("8"), QString());
    keystroke("card number \"HY0\"", 0, QString(), QStringLiteral("hy0"));
    keystroke("name \"张\"", 2, QString(), QStringLiteral("张"));
    keystroke("expiry \"-03-\"", 6, QString(), QStringLiteral("-03-"));
    std::printf("worst median painted: %.2f ms; worst median ratio: filtered %.2f, painted %.2f\n", worstMedianMs,
                worstFilterRatio, worstShownRatio);
    // The goal is printed for the reader; the exit code does not depend on it.
    std::printf("goal: at most 2x and under 50 ms\n");
    return 0;
}
