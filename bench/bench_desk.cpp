// The desk's substring search on branches with 10,000 and 100,000 copies against the same
// search on a branch with 1,000, as pairs in random order: the store's search on an open
// connection, and a barcode through the desk's whole load (its own connection, as the desks
// open one per load). Then the member picker filled with 100,000 cached cards, and one
// keystroke in it.
#include "data/store/bookstore.h"
#include "test_server.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/records/records_library.h"
#include "data/text/textutil.h"
#include "library/desk/deskcopies.h"
#include "library/desk/deskpicker.h"
#include "pairbench.h"
#include "paintwatch.h"
#include "ui/combgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int kBigBranch = 10;
constexpr int kSmallBranch = 11;
constexpr int kMidBranch = 12;
constexpr int kBigCopies = 100000;
constexpr int kMidCopies = 10000;
constexpr int kSmallCopies = 1000;
constexpr int kCards = 100000;

std::unique_ptr<testsupport::TestDatabase> g_db;
volatile long g_sink = 0;

using pairbench::Die;
using pairbench::PaintWatch;

// In slices: each copy's insert also writes its search pieces, and one statement must end
// within the connection's read timeout on a busy machine.
void FillBranch(CDBRemote& store, int branch, int copies)
{
    constexpr int kSlice = 5000;
    for (int first = 1; first <= copies; first += kSlice) {
        const int last = std::min(copies, first + kSlice - 1);
        const std::string sql =
            "INSERT INTO libBook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uPubBkId, bk_strName,"
            " bk_strJianPin, bk_strISBN, bk_strAuthor, bk_dPrice, lbk_uBkStatu, lbk_strAddDate)"
            " SELECT seq, 1, " + std::to_string(branch) +
            ", CONCAT('B', LPAD(seq, 7, '0')), seq % 5000 + 1, CONCAT('图书', seq), CONCAT('TS', seq),"
            " CONCAT('978', LPAD(seq % 5000, 10, '0')), '作者', 25, 0, '2024-01-01 09:00:00' FROM seq_" +
            std::to_string(first) + "_to_" + std::to_string(last);
        if (store.ExecuteUtf8(sql) != 0)
            Die(store.GetLastErrorText().toStdString());
    }
}

// The desk's search on an open connection, each branch size against the 1k branch, for texts
// of every shape: a whole barcode, a title piece, ISBN digits, one and two characters, a miss.
void BenchLookUp(int pairs)
{
    CDBRemote store(g_db->Settings());
    if (store.Open() != 0)
        Die(store.GetLastErrorText().toStdString());
    FillBranch(store, kBigBranch, kBigCopies);
    FillBranch(store, kMidBranch, kMidCopies);
    FillBranch(store, kSmallBranch, kSmallCopies);
    std::printf("load after the fill: %s\n", pairbench::LoadNow().c_str());

    auto search = [&store](int branch, const QString& text, bool found) {
        std::vector<std::unique_ptr<LibBookRec>> list;
        if (CBookStore(store).SearchBranchCopies(list, branch, text, 0) != 0 || list.empty() == found)
            Die("search: " + text.toStdString() + " " + store.GetLastErrorText().toStdString());
    };
    struct Case {
        const char* name;
        const char* small;  // the same shape of text in the 1k branch
        const char* other;  // in the bigger branch
        bool found;
    };
    struct Size {
        const char* name;
        int branch;
        const char* barcode;
    };
    const Size sizes[] = {{"10k", kMidBranch, "B0005000"}, {"100k", kBigBranch, "B0050000"}};
    for (const Size& size : sizes) {
        const Case cases[] = {{"barcode", "B0000500", size.barcode, true},
                              {"title piece \"书49\"", "书49", "书49", true},
                              {"ISBN digits", "00000499", "00000499", true},
                              {"one character \"5\"", "5", "5", true},
                              {"two characters \"S7\"", "S7", "S7", true},
                              {"a miss \"没有的书\"", "没有的书", "没有的书", false}};
        for (const Case& c : cases) {
            const QString small = QString::fromUtf8(c.small), other = QString::fromUtf8(c.other);
            pairbench::Run(StrFormat("search %s, %s vs 1k", c.name, size.name), pairs,
                           [&] { search(kSmallBranch, small, c.found); },
                           [&] { search(size.branch, other, c.found); });
        }
    }
    std::printf("goal: flat, under 50 ms; load %s\n", pairbench::LoadNow().c_str());

    auto desk = [](int branch, const QString& code) {
        DeskCopyLoadRequest request;
        request.kind = kLoadSearch;
        request.branchId = branch;
        request.companyId = 1;
        request.text = code;
        const DeskCopyLoadPtr load = LoadDeskCopies(request);
        if (load->rc != 0 || load->copies.size() != 1)
            Die("desk load: " + load->error.toStdString());
    };
    pairbench::Run("desk barcode load 100k vs 1k copies", pairs, [&] { desk(kSmallBranch, QStringLiteral("B0000500")); },
                   [&] { desk(kBigBranch, QStringLiteral("B0050000")); });
}

// One key typed into the picker's field, the way the keyboard delivers it, and everything it
// starts, until the drop-down has drawn the rows the filter leaves (`shown` of them).
void TypeKey(CCombGrid& picker, const PaintWatch& watch, QChar key, long shown)
{
    const int code = key.isDigit() ? Qt::Key_0 + key.digitValue() : Qt::Key_A + (key.toUpper().unicode() - 'A');
    const int paints = watch.Paints();
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(key));
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString(key));
    QCoreApplication::sendEvent(picker.m_edit, &press);
    QCoreApplication::sendEvent(picker.m_edit, &release);
    QCoreApplication::sendPostedEvents();
    while (watch.Paints() == paints || picker.m_pGrid->model()->rowCount() != shown)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BenchPicker(int pairs)
{
    g_appCache = std::make_unique<AppCache>();
    g_appCache->curBranchId = 1;
    auto branch = std::make_unique<BranchCache>(1);
    branch->branch = std::make_unique<BranchRec>();
    branch->branch->lb_strName = QStringLiteral("总馆");
    for (int i = 1; i <= kCards; ++i) {
        auto card = std::make_unique<MemberCardRec>();
        card->uId = i;
        card->uLibId = 1;
        card->uMemId = i;
        card->strMemCId = QStringLiteral("HY%1").arg(i, 8, 10, QLatin1Char('0'));
        card->strMemName = QStringLiteral("读者%1").arg(i);
        card->strJianPin = QStringLiteral("DZ%1").arg(i);
        card->strMemPhone = QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
        card->strExpDate = QStringLiteral("2030-01-01");
        card->uStatu = std::uint8_t(i % 7 == 0 ? 5 : 0);
        branch->cards[i] = std::move(card);
    }
    g_appCache->branches[1] = std::move(branch);

    QWidget desk;
    desk.resize(900, 600);
    auto* picker = new CCombGrid(&desk);
    picker->setGeometry(20, 20, 200, 24);
    picker->InitGrid();
    desk.show();
    const PaintWatch watch(picker->m_pGrid->viewport());
    QElapsedTimer timer;
    timer.start();
    FillDeskPicker(*picker, DeskPickerKind::Borrow);
    QCoreApplication::processEvents();
    std::printf("picker with %d cached cards: fill %.0f ms\n", kCards, double(timer.nsecsElapsed()) / 1e6);

    // The raw side: the same rows' texts, each cell searched for the typed text in a loop.
    std::vector<QStringList> rows;
    for (int r = 0; r < picker->m_pGrid->rowCount(); ++r)
        rows.push_back(picker->m_pGrid->RowTexts(r));
    auto rawMatches = [&rows](const QString& typed) {
        long shown = 0;
        for (const QStringList& cells : rows)
            for (const QString& cell : cells)
                if (cell.contains(typed, Qt::CaseInsensitive)) {
                    ++shown;
                    break;
                }
        return shown;
    };
    auto shown = [picker] {
        long n = 0;
        for (int r = 0; r < picker->m_pGrid->rowCount(); ++r)
            n += picker->m_pGrid->isRowHidden(r) ? 0 : 1;
        return n;
    };
    // refill: the page fills the picker as it opens; idle: the first key comes a moment later
    // (the filter's keys made meanwhile), else at the first turn of the event loop.
    auto reset = [picker](const QString& text, bool refill, bool idle) {
        picker->ShowDropDown(false);
        picker->m_pGrid->SetFilter(QString());  // the field was cleared
        if (refill) {
            FillDeskPicker(*picker, DeskPickerKind::Borrow);
            QElapsedTimer since;
            since.start();
            while (idle && since.elapsed() < 300)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
        picker->SetText(text);
        picker->m_edit->setFocus();
        picker->m_edit->end(false);
        if (!text.isEmpty())
            picker->showPopup();  // the earlier keystroke opened it and filtered
        // A key reaches the field through the event loop, after what the fill posted.
        QCoreApplication::processEvents();
    };
    struct Case {
        const char* name;
        QString before;
        QChar key;
        bool refill;  // the first keystroke after the page filled the picker
        bool idle;    // the window was idle between
    };
    const Case cases[] = {
        {"picker, first keystroke \"9\" at once after the fill", QString(), u'9', true, false},
        {"picker, first keystroke \"9\" after the fill", QString(), u'9', true, true},
        {"picker, second keystroke \"H\" -> \"9H\"", QStringLiteral("9"), u'H', false, true},
        {"picker, keystroke \"HY0009999\" (one card)", QStringLiteral("HY000999"), u'9', false, true},
    };
    for (const Case& c : cases) {
        const QString typed = c.before + c.key;
        const long expected = rawMatches(typed);
        pairbench::Run(
            c.name, pairs, [&] { g_sink = rawMatches(typed); },
            [&] {
                TypeKey(*picker, watch, c.key, expected);
                if (picker->m_pGrid->m_strFilter != typed.toUpper())
                    Die("the picker filtered another text");
            },
            [&] { reset(c.before, c.refill, c.idle); });
        reset(c.before, false, true);
        TypeKey(*picker, watch, c.key, expected);
        if (shown() != expected)
            Die(StrFormat("the picker shows %ld rows, the loop %ld", shown(), expected));
    }
    std::printf("goal: a keystroke under 50 ms\n");
    delete picker;
    g_appCache.reset();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int pairs = 20;
    if (argc > 1)
        pairs = std::max(1, std::atoi(argv[1]));
    // "bench_desk N picker" times the picker only, without a server.
    if (!(argc > 2 && std::strcmp(argv[2], "picker") == 0)) {
        g_db = std::make_unique<testsupport::TestDatabase>();
        if (!g_db->Ok())
            Die(g_db->Error());
        BenchLookUp(pairs);
    }
    BenchPicker(pairs);
    g_db.reset();
    return 0;
}
