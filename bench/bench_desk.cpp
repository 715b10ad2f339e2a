// A barcode look-up at the desk on a branch with 100,000 copies against the same look-up on a
// branch with 1,000, as pairs in random order: the store's search on an open connection, and
// the desk's whole load (its own connection, as the desks open one per load). Then the member
// picker filled with 100,000 cached cards, and one keystroke in it.
#include "test_server.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/records_library.h"
#include "data/textutil.h"
#include "library/deskcopies.h"
#include "library/deskpicker.h"
#include "pairbench.h"
#include "ui/combgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int kBigBranch = 10;
constexpr int kSmallBranch = 11;
constexpr int kBigCopies = 100000;
constexpr int kSmallCopies = 1000;
constexpr int kCards = 100000;

std::unique_ptr<testsupport::TestDatabase> g_db;
volatile long g_sink = 0;

using pairbench::Die;

void FillBranch(CDBRemote& store, int branch, int copies)
{
    const std::string sql =
        "INSERT INTO libBook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uPubBkId, bk_strName, bk_strJianPin,"
        " bk_strISBN, bk_strAuthor, bk_dPrice, lbk_uBkStatu, lbk_strAddDate)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(copies) + ") SELECT i, 1, " + std::to_string(branch) +
        ", CONCAT('B', LPAD(i, 7, '0')), i % 5000 + 1, CONCAT('图书', i), CONCAT('TS', i),"
        " CONCAT('978', LPAD(i % 5000, 10, '0')), '作者', 25, 0, '2024-01-01 09:00:00' FROM n";
    if (store.ExecuteUtf8("SET SESSION max_recursive_iterations = 1000000") != 0 || store.ExecuteUtf8(sql) != 0)
        Die(store.GetLastErrorText().toStdString());
}

void BenchLookUp(int pairs)
{
    CDBRemote store(g_db->Settings());
    if (store.Open() != 0)
        Die(store.GetLastErrorText().toStdString());
    FillBranch(store, kBigBranch, kBigCopies);
    FillBranch(store, kSmallBranch, kSmallCopies);
    const QString bigCode = QStringLiteral("B0050000"), smallCode = QStringLiteral("B0000500");

    auto search = [&store](int branch, const QString& code) {
        std::vector<std::unique_ptr<LibBookRec>> list;
        if (store.SearchBranchCopies(list, branch, code, 0) != 0 || list.size() != 1)
            Die("search: " + store.GetLastErrorText().toStdString());
    };
    pairbench::Run("substring search 100k vs 1k copies", pairs, [&] { search(kSmallBranch, smallCode); },
                   [&] { search(kBigBranch, bigCode); });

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
    pairbench::Run("desk barcode load 100k vs 1k copies", pairs, [&] { desk(kSmallBranch, smallCode); },
                   [&] { desk(kBigBranch, bigCode); });
}

// One key typed into the picker's field, the way the keyboard delivers it, and everything it
// starts (the drop-down opened, filtered, painted).
void TypeKey(CCombGrid& picker, QChar key)
{
    const int code = key.isDigit() ? Qt::Key_0 + key.digitValue() : Qt::Key_A + (key.toUpper().unicode() - 'A');
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(key));
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString(key));
    QCoreApplication::sendEvent(picker.m_edit, &press);
    QCoreApplication::sendEvent(picker.m_edit, &release);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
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
    auto reset = [picker](const QString& text, bool refill) {
        picker->ShowDropDown(false);
        picker->m_pGrid->SetFilter(QString());  // the field was cleared
        if (refill) {
            // The page filled the picker as it opened; the first key comes a moment later.
            FillDeskPicker(*picker, DeskPickerKind::Borrow);
            QElapsedTimer idle;
            idle.start();
            while (idle.elapsed() < 300)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
        picker->SetText(text);
        picker->m_edit->setFocus();
        picker->m_edit->end(false);
        if (!text.isEmpty())
            picker->showPopup();  // the earlier keystroke opened it and filtered
        QCoreApplication::processEvents();
    };
    struct Case {
        const char* name;
        QString before;
        QChar key;
        bool refill;  // the first keystroke after the page filled the picker
    };
    const Case cases[] = {
        {"picker, first keystroke \"9\" after the fill", QString(), u'9', true},
        {"picker, second keystroke \"H\" -> \"9H\"", QStringLiteral("9"), u'H', false},
        {"picker, keystroke \"HY0009999\" (one card)", QStringLiteral("HY000999"), u'9', false},
    };
    for (const Case& c : cases) {
        const QString typed = c.before + c.key;
        const long expected = rawMatches(typed);
        pairbench::Run(
            c.name, pairs, [&] { g_sink = rawMatches(typed); },
            [&] {
                TypeKey(*picker, c.key);
                if (picker->m_pGrid->m_strFilter != typed.toUpper())
                    Die("the picker filtered another text");
            },
            [&] { reset(c.before, c.refill); });
        reset(c.before, false);
        TypeKey(*picker, c.key);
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
